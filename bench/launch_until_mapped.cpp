// Starts a program on the current X display and prints two figures: the milliseconds from its
// start until it maps a top-level window of its own, and its peak memory in KiB. It then ends the
// program with SIGTERM. Only a window whose _NET_WM_PID names the program counts, so that no other
// client of the display is timed. Meant for a display of its own without a window manager, where
// every top-level window is a child of the root.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t OwnerOf(Display *display, Window window) {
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

bool WaitForMap(Display *display, pid_t program, std::chrono::steady_clock::time_point deadline) {
    const int fd = ConnectionNumber(display);
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect &&
                OwnerOf(display, event.xmap.window) == program) {
                return true;
            }
        }
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 50);
    }
    return false;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t program = ::fork();
    if (program == 0) {
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    const bool mapped = WaitForMap(display, program, start + std::chrono::seconds(30));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ::kill(program, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(program, &status, 0, &usage);
    XCloseDisplay(display);
    if (!mapped) {
        std::fprintf(stderr, "the program mapped no window\n");
        return 1;
    }
    std::printf("%.2f %ld\n", std::chrono::duration<double, std::milli>(elapsed).count(),
                usage.ru_maxrss);
    return 0;
}
