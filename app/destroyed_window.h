#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <functional>
#include <memory>

namespace tavrelpd {

// Notices when an X11 window system destroys the window from outside (xdotool windowclose, say),
// which Qt itself lets pass: the program would run on with no window and nothing to end it. A
// window that is only unmapped, as a window manager does to minimise it, is not destroyed.
// Installed for as long as it lives.
class DestroyedWindowWatch : public QAbstractNativeEventFilter {
public:
    DestroyedWindowWatch(QWidget &window, std::function<void()> destroyed);
    ~DestroyedWindowWatch() override;
    DestroyedWindowWatch(const DestroyedWindowWatch &) = delete;
    DestroyedWindowWatch &operator=(const DestroyedWindowWatch &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QWidget &window_;
    std::function<void()> destroyed_;
};

// The watch where the window lives on X11; elsewhere the platform itself ends a window's run.
std::unique_ptr<DestroyedWindowWatch> WatchForADestroyedWindow(QWidget &window,
                                                               std::function<void()> destroyed);

} // namespace tavrelpd
