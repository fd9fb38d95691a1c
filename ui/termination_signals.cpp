/*
 * A signal handler may do very little, so it passes a byte through a socket pair to a notifier,
 * which closes the window from the event loop.
 */
#include "termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

// End 0 is written by the handler, end 1 read by the notifier.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    // The handler can interrupt code that has yet to check errno.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

void CloseOnTerminationSignals(QWidget &window) {
    // The writing end never blocks: a burst of signals must not hang the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0 ||
        ::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK) != 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(signalPipe[1], &byte, 1);
        window.close();
    });

    // Handlers go in last, when the pair and its reader are ready.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace tavrelpd
