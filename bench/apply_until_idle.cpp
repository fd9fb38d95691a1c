// Starts a program in the current folder on the current X display, types a description into its
// focused window with the XTEST extension, as a keyboard would, and times Applies end to end: from
// the Return key's press to tavrel.dat renamed into place (seen through inotify) and the program's
// main thread free again, which it is once it answers the window manager's _NET_WM_PING sent to
// its window after the rename. Prints the milliseconds of the first Apply and of LATER more, each
// after one more character typed at the text's end, on one line; then closes its window, as the
// window manager's close box does, and waits for it and its guardian, if it has one, to end.
//   apply_until_idle LATER PROGRAM [ARGUMENT...]

#include "program_windows.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);

// Waits until `done` says so of an X event; false if the time ran out first.
template <typename Done> bool AwaitEvent(Display *display, Done done) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (done(event)) {
                return true;
            }
        }
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        ::poll(&ready, 1, 50);
    }
    return false;
}

std::optional<Window> AwaitMappedWindowOf(Display *display, pid_t program) {
    Window found = None;
    const bool mapped = AwaitEvent(display, [&](const XEvent &event) {
        if (event.type == MapNotify && bench::OwnerOf(display, event.xmap.window) == program) {
            found = event.xmap.window;
        }
        return found != None;
    });
    return mapped ? std::optional(found) : std::nullopt;
}

// The window manager's ping: the answer comes back to the root window once the program's main
// thread has taken it from its queue.
bool Pinged(Display *display, Window window) {
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = protocols;
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(ping);
    message.xclient.data.l[1] = CurrentTime;
    message.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &message);
    XFlush(display);
    return AwaitEvent(display, [&](const XEvent &event) {
        return event.type == ClientMessage && event.xclient.message_type == protocols &&
               static_cast<Atom>(event.xclient.data.l[0]) == ping &&
               static_cast<Window>(event.xclient.data.l[2]) == window;
    });
}

void Close(Display *display, Window window) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &message);
    XFlush(display);
}

void Key(Display *display, KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

// Waits for tavrel.dat to take a new file's place in the folder that `watch` watches.
bool AwaitRenamed(int watch) {
    alignas(inotify_event) char events[4096];
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        const ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            if (event->len > 0 && std::strcmp(event->name, "tavrel.dat") == 0) {
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

std::optional<double> TimedApply(Display *display, Window window, int watch) {
    const auto start = Clock::now();
    Key(display, XK_Return);
    if (!AwaitRenamed(watch) || !Pinged(display, window)) {
        return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LATER PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const int later = std::atoi(argv[1]);
    Display *display = XOpenDisplay(nullptr);
    int unused = 0;
    if (display == nullptr || !XTestQueryExtension(display, &unused, &unused, &unused, &unused)) {
        std::fprintf(stderr, "no X display with the XTEST extension\n");
        return 2;
    }
    XSetErrorHandler(bench::IgnoreError);
    // The answer to a ping goes to the root window as a structure event.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask | StructureNotifyMask);
    XSync(display, False);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(watch, ".", IN_MOVED_TO);

    const pid_t program = ::fork();
    if (program == 0) {
        ::execvp(argv[2], argv + 2);
        ::_exit(127);
    }
    bool timed = false;
    const std::optional<Window> window = AwaitMappedWindowOf(display, program);
    if (window) {
        XSetInputFocus(display, *window, RevertToParent, CurrentTime);
        timed = Pinged(display, *window);
        for (const KeySym letter : {XK_s, XK_u, XK_n}) {
            Key(display, letter);
        }
        for (int apply = 0; timed && apply <= later; ++apply) {
            if (apply > 0) {
                Key(display, XK_End);
                Key(display, XK_x);
            }
            timed = timed && Pinged(display, *window);
            const std::optional<double> ms =
                timed ? TimedApply(display, *window, watch) : std::nullopt;
            timed = ms.has_value();
            if (timed) {
                std::printf("%s%.3f", apply > 0 ? " " : "", *ms);
            }
        }
    }
    std::printf("\n");
    bench::EndAndAwaitAll(program, [&] {
        if (window) {
            Close(display, *window);
        } else {
            ::kill(program, SIGTERM);
        }
    });
    XCloseDisplay(display);
    if (!timed) {
        std::fprintf(stderr, "the program's Applies could not be timed\n");
        return 1;
    }
    return 0;
}
