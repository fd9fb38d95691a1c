#pragma once

// Runs a check in a child process, for faults that change the process itself: a resource limit,
// or the user it runs as.

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrelpd::testing {

inline bool RunInChild(const std::function<bool()> &check) {
    const pid_t child = ::fork();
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
