#pragma once

// Runs a check in a child process, for faults that change the process itself: a resource limit,
// or the user it runs as.

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrelpd::testing {

// A child forked while another thread is inside the sanitizers' allocator finds that allocator
// locked for good (glibc's own allocator is safe across a fork; theirs is not), and the core
// closes a replaced file on a short-lived thread of its own. So a test that forks waits a moment
// for such threads to end first.
inline pid_t ForkAlone() {
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (threads() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::fork();
}

inline bool RunInChild(const std::function<bool()> &check) {
    const pid_t child = ForkAlone();
    if (child == 0) {
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Root passes every permission bit, so a test of them runs as an ordinary user: "nobody" when we
// are root, or as we already are.
inline bool DropPrivileges() {
    if (::geteuid() != 0) {
        return true;
    }
    constexpr uid_t kNobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
           ::geteuid() == kNobody;
}

} // namespace tavrelpd::testing
