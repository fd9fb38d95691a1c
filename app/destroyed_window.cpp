/*
 * Listens to the application's native events and calls back when an X11 destroy notice names the
 * watched window. The watch is made through a function that gives none on other platforms, so its
 * holder must expect null.
 */
#include "destroyed_window.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xproto.h>

namespace tavrelpd {

DestroyedWindowWatch::DestroyedWindowWatch(QWidget &window, std::function<void()> destroyed)
    : window_(window), destroyed_(std::move(destroyed)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

// Uses the application object, which must therefore outlive the watch.
DestroyedWindowWatch::~DestroyedWindowWatch() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool DestroyedWindowWatch::nativeEventFilter(const QByteArray &eventType, void *message,
                                             qintptr *) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    constexpr std::uint8_t kSentByAClient = 0x80;
    // The top bit marks events sent by a client, so 0x91 counts as 0x11, a destroy notice. The
    // cast that follows is reached only for that type.
    if ((event->response_type & ~kSentByAClient) == XCB_DESTROY_NOTIFY &&
        static_cast<const xcb_destroy_notify_event_t *>(message)->window ==
            static_cast<xcb_window_t>(window_.winId())) {
        destroyed_();
    }
    // False even after a match, so that Qt still handles the event.
    return false;
}

std::unique_ptr<DestroyedWindowWatch> WatchForADestroyedWindow(QWidget &window,
                                                               std::function<void()> destroyed) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    return std::make_unique<DestroyedWindowWatch>(window, std::move(destroyed));
}

} // namespace tavrelpd
