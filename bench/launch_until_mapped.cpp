// Starts a command on the current X display, prints the milliseconds from its start until a
// top-level window is mapped, then ends the command's process and its children with SIGTERM, the
// children first, so that a wrapper such as /usr/bin/time outlives the program it measures and
// reports on it. Meant for a display of its own without a window manager, where every top-level
// window is a child of the root.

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

bool WaitForMap(Display *display, std::chrono::steady_clock::time_point deadline) {
    const int fd = ConnectionNumber(display);
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                return true;
            }
        }
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 50);
    }
    return false;
}

void TerminateChildrenOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    for (pid_t child = 0; children >> child;) {
        ::kill(child, SIGTERM);
    }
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
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    const bool mapped = WaitForMap(display, start + std::chrono::seconds(30));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    TerminateChildrenOf(child);
    int status = 0;
    ::waitpid(child, &status, 0);
    XCloseDisplay(display);
    if (!mapped || !WIFEXITED(status)) {
        std::fprintf(stderr,
                     mapped ? "the command did not end by itself\n" : "no window was mapped\n");
        return 1;
    }
    std::printf("%.1f\n", std::chrono::duration<double, std::milli>(elapsed).count());
    return 0;
}
