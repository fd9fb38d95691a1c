#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <functional>

namespace tavrelpd {

// Notices when the window system destroys the window from outside (xdotool windowclose, say),
// which Qt itself lets pass: the program would run on with no window and nothing to end it.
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

} // namespace tavrelpd
