// Starts a program on the current X display and prints three figures: the milliseconds from its
// start until it first draws into a mapped top-level window of its own, and the memory in KiB of
// the program and of its children (the guardian) just then: the peak of each, and what they hold
// together. It then ends the program with SIGTERM and waits for its guardian to end as well. Only
// a window whose _NET_WM_PID names the program counts, so that no other client of the display is
// timed. The drawing is seen through the DAMAGE extension, watched on every window as it is made:
// every program makes its window as a child of the root, and a window manager only then puts it
// in a frame of its own.

#include "program_windows.h"

#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::ChildrenOf;
using bench::IgnoreError;
using bench::IsMapped;
using bench::OwnerOf;

// Asks for a report when anything is first drawn into a new top-level window; the damage stays
// with the window when a window manager frames it.
void WatchDrawing(Display *display, const XEvent &event) {
    if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display) &&
        !event.xcreatewindow.override_redirect) {
        XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
    }
}

bool IsFirstPaint(Display *display, const XEvent &event, int damageEvent, pid_t program) {
    if (event.type != damageEvent + XDamageNotify) {
        return false;
    }
    const Window window = reinterpret_cast<const XDamageNotifyEvent &>(event).drawable;
    return OwnerOf(display, window) == program && IsMapped(display, window);
}

bool WaitForFirstPaint(Display *display, int damageEvent, pid_t program,
                       std::chrono::steady_clock::time_point deadline) {
    const int fd = ConnectionNumber(display);
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            WatchDrawing(display, event);
            if (IsFirstPaint(display, event, damageEvent, program)) {
                return true;
            }
        }
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 50);
    }
    return false;
}

// A figure in KiB from one of a process's files in /proc, such as "VmHWM:" from status.
long KiBIn(pid_t process, const char *file, const std::string &field) {
    std::ifstream figures("/proc/" + std::to_string(process) + "/" + file);
    std::string name;
    while (figures >> name) {
        if (name == field) {
            long kib = 0;
            figures >> kib;
            return kib;
        }
    }
    return 0;
}

// Peak resident memory counts the pages that a forked child shares with its parent twice; the
// proportional share counts each page once, divided among the processes that map it, so the sum
// over program and children is what they hold together.
struct Memory {
    long peak = 0;
    long childrenPeak = 0;
    long together = 0;
};

Memory MemoryOf(pid_t program) {
    Memory memory{KiBIn(program, "status", "VmHWM:"), 0, KiBIn(program, "smaps_rollup", "Pss:")};
    for (const pid_t child : ChildrenOf(program)) {
        memory.childrenPeak += KiBIn(child, "status", "VmHWM:");
        memory.together += KiBIn(child, "smaps_rollup", "Pss:");
    }
    return memory;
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
    int damageEvent = 0;
    int damageError = 0;
    if (XDamageQueryExtension(display, &damageEvent, &damageError) == 0) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(IgnoreError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t program = ::fork();
    if (program == 0) {
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    const bool painted =
        WaitForFirstPaint(display, damageEvent, program, start + std::chrono::seconds(30));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const Memory memory = MemoryOf(program);
    bench::EndAndAwaitAll(program, [program] { ::kill(program, SIGTERM); });
    XCloseDisplay(display);
    if (!painted) {
        std::fprintf(stderr, "the program drew into no window\n");
        return 1;
    }
    std::printf("%.2f %ld %ld %ld\n", std::chrono::duration<double, std::milli>(elapsed).count(),
                memory.peak, memory.childrenPeak, memory.together);
    return 0;
}
