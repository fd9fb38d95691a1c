#pragma once

// Every process that a test starts is ended with the test, however the test ends: by its own
// cleanup, or by a fatal failure (QtTest's watchdog aborts) or a signal, where no cleanup runs. A
// test that ends otherwise would leave a program, its guardian or another user's helper running.

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <array>
#include <atomic>
#include <csignal>
#include <functional>

#include <sys/types.h>

namespace tavrelpd::testing {

class StartedProcesses {
public:
    // Ends every process still listed, with SIGKILL; safe within a signal handler.
    static void EndAll() {
        for (auto &process : Slots()) {
            const pid_t pid = process.exchange(0);
            if (pid > 0) {
                ::kill(pid, SIGKILL);
            }
        }
    }

    static void Add(pid_t pid) {
        InstallOnce();
        if (pid <= 0) {
            return;
        }
        for (auto &process : Slots()) {
            pid_t free = 0;
            if (process.compare_exchange_strong(free, pid)) {
                return;
            }
        }
    }

private:
    static std::array<std::atomic<pid_t>, 64> &Slots() {
        static std::array<std::atomic<pid_t>, 64> table{};
        return table;
    }

    static void EndAllAndDie(int signal) {
        EndAll();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }

    static void InstallOnce() {
        static const bool installed = [] {
            for (const int signal : {SIGABRT, SIGTERM, SIGINT, SIGHUP, SIGSEGV, SIGBUS}) {
                std::signal(signal, EndAllAndDie);
            }
            std::atexit(EndAll);
            return true;
        }();
        (void)installed;
    }
};

// Starts a whole command line in `folder`, its standard error to a file (not a pipe: the guardian
// may still speak after the program has gone), listed to be ended with the test.
inline bool StartListed(QProcess &process, const QStringList &command, const QString &folder,
                        const QProcessEnvironment &environment, const QString &standardError) {
    process.close(); // what an earlier program of the test left in its channels
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(standardError);
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted()) {
        return false;
    }
    StartedProcesses::Add(static_cast<pid_t>(process.processId()));
    return true;
}

// Waits until `done` holds or `ms` have passed, by the clock: QTRY_* count their steps instead,
// so that a slow check makes them wait many times longer than they say.
inline bool Eventually(const std::function<bool()> &done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

} // namespace tavrelpd::testing
