/*
 * Watch sets up inotify and a notifier on the event loop; Read empties the queue, either to emit
 * opened or, for the program's own accesses, to discard what they caused.
 */
#include "read_watch.h"

#include "tavrelpd/data_files.h"

#include <QSocketNotifier>

#include <cstring>
#include <string_view>

#include <sys/inotify.h>
#include <unistd.h>

namespace tavrelpd {

ReadWatch::ReadWatch(QObject *parent) : QObject(parent) {}

void ReadWatch::Watch() {
    if (inotify_) {
        return;
    }
    FileDescriptor inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify || ::inotify_add_watch(inotify.get(), ".", IN_OPEN | IN_ONLYDIR) < 0) {
        return;
    }
    // Stored only once the watch is in place, so after a failure a later call tries again.
    inotify_ = std::move(inotify);
    notifier_ = new QSocketNotifier(inotify_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(true); });
}

void ReadWatch::Read(bool tell) {
    if (!inotify_) {
        return;
    }
    alignas(inotify_event) char events[4096];
    bool dataFileOpened = false;
    ssize_t got = 0;
    // The descriptor is non-blocking, so the loop ends when the queue is empty.
    while ((got = ::read(inotify_.get(), events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, events + at, sizeof event);
            const char *name = events + at + sizeof event;
            dataFileOpened = dataFileOpened || (event.len > 0 && (event.mask & IN_OPEN) != 0 &&
                                                std::string_view(name) == kDataFileName);
            // The length counts the name's padding too, so this lands on the next event.
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    if (tell && dataFileOpened) {
        emit opened(QDateTime::currentDateTime());
    }
}

} // namespace tavrelpd
