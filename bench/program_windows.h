#pragma once

// What the benchmarks that start a program on the X display ask of its windows and its processes.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// The process that says, in _NET_WM_PID, that it made the window; 0 where none says so.
inline pid_t OwnerOf(Display *display, Window window) {
    const Atom pid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char *value = nullptr;
    pid_t owner = 0;
    if (XGetWindowProperty(display, window, pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &left, &value) == Success &&
        value != nullptr && format == 32 && count == 1) {
        owner = static_cast<pid_t>(*reinterpret_cast<unsigned long *>(value));
    }
    if (value != nullptr) {
        XFree(value);
    }
    return owner;
}

inline bool IsMapped(Display *display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// A window may be gone by the time it is watched or asked about; that is no failure here.
inline int IgnoreError(Display *, XErrorEvent *) {
    return 0;
}

// The processes the program started (its guardian), as the kernel lists them.
inline std::vector<pid_t> ChildrenOf(pid_t program) {
    std::ifstream listed("/proc/" + std::to_string(program) + "/task/" + std::to_string(program) +
                         "/children");
    return {std::istream_iterator<pid_t>(listed), std::istream_iterator<pid_t>()};
}

// Waits for a process that is not the caller's child to end.
inline void AwaitGone(pid_t process) {
    while (::kill(process, 0) == 0) {
        ::usleep(5000);
    }
}

// Ends the program as `end` does, then waits for it and for the processes it started (its
// guardian) to be gone, so that the next run meets none of them still at work.
template <typename End> void EndAndAwaitAll(pid_t program, End end) {
    const std::vector<pid_t> started = ChildrenOf(program);
    end();
    int status = 0;
    ::waitpid(program, &status, 0);
    for (const pid_t child : started) {
        AwaitGone(child);
    }
}

} // namespace bench
