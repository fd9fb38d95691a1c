/*
 * Carries a signal from its handler into Qt's event loop. The handler writes the signal number as
 * one byte into a socket pair, and a notifier on the other end reads it and passes the name to the
 * callback. Both sides share signalPipe, so CatchTerminationSignals has to succeed before
 * OnTerminationSignal is called.
 */
#include "termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

// The handler writes to [0] and the notifier reads from [1]; both are -1 until the pair is made.
int signalPipe[2] = {-1, -1};

// Can interrupt code between a failed call and its look at errno, hence the save and restore. When
// the socket is full the byte is dropped.
void OnSignal(int signal) {
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[0], &number, 1);
    errno = savedErrno;
}

std::vector<int> TerminatingSignals() {
    std::vector<int> caught = {SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                               SIGSTKFLT, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR};
    // The C library may settle the real-time range at run time, so these are added by a loop.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        caught.push_back(signal);
    }
    return caught;
}

// Reads errno, so it must be called right after the call that failed.
QString Failed(const char *what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

QString SignalName(int signal) {
    // The abbreviation lacks its prefix: SIGTERM comes back as TERM. A real-time signal has none,
    // so 40 becomes "signal 40".
    const char *abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? QStringLiteral("SIG") + QLatin1String(abbreviation)
                                   : QStringLiteral("signal %1").arg(signal);
}

} // namespace

QString CatchTerminationSignals() {
    // The writing end never blocks: a burst of signals must not hang the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return Failed("cannot make a socket pair");
    }
    if (::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK) != 0) {
        return Failed("cannot make a socket non-blocking");
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restartable system calls interrupted by the handler resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : TerminatingSignals()) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            return Failed("cannot catch a signal");
        }
    }
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        if (::sigaction(signal, &ignore, nullptr) != 0) {
            return Failed("cannot ignore a signal");
        }
    }
    return {};
}

void OnTerminationSignal(QObject &context, std::function<void(const QString &name)> caught) {
    // Owned by `context`, so the notifier and its callback go when that object does.
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &context);
    QObject::connect(notifier, &QSocketNotifier::activated, &context, [caught = std::move(caught)] {
        unsigned char number = 0;
        // Takes one byte per activation; bytes still waiting activate the notifier again, so two
        // queued signals give two calls.
        if (::read(signalPipe[1], &number, 1) == 1) {
            caught(SignalName(number));
        }
    });
}

} // namespace tavrelpd
