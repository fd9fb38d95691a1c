// Starts a program on the current X display and prints three figures: the milliseconds from its
// start until it maps a top-level window of its own, and the peak memory in KiB of the program and
// of its children (the guardian), as each has it then. It then ends the program with
// SIGTERM. Only a window whose _NET_WM_PID names the program counts, so that no other
// client of the display is timed. On a display without a window manager the window is mapped as
// a child of the root; under one, the window manager first puts it in a frame of its own, and the
// window is followed there.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include <poll.h>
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

bool IsMapped(Display *display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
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
            // Framed: its own map comes to the window itself, unless it came already.
            if (event.type == ReparentNotify && event.xreparent.window != None &&
                OwnerOf(display, event.xreparent.window) == program) {
                XSelectInput(display, event.xreparent.window, StructureNotifyMask);
                if (IsMapped(display, event.xreparent.window)) {
                    return true;
                }
            }
        }
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 50);
    }
    return false;
}

// A process's peak resident memory so far, in KiB.
long PeakKiB(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string field;
    while (status >> field) {
        if (field == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

long PeakOfChildren(pid_t program) {
    long kib = 0;
    std::ifstream children("/proc/" + std::to_string(program) + "/task/" + std::to_string(program) +
                           "/children");
    pid_t child = 0;
    while (children >> child) {
        kib += PeakKiB(child);
    }
    return kib;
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
    const long peak = PeakKiB(program);
    const long children = PeakOfChildren(program);
    ::kill(program, SIGTERM);
    int status = 0;
    ::waitpid(program, &status, 0);
    XCloseDisplay(display);
    if (!mapped) {
        std::fprintf(stderr, "the program mapped no window\n");
        return 1;
    }
    std::printf("%.2f %ld %ld\n", std::chrono::duration<double, std::milli>(elapsed).count(), peak,
                children);
    return 0;
}
