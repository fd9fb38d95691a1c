#include "come_forward.h"

#include "x11.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

namespace tavrelpd {
namespace {

constexpr int kActiveWithinMs = 1000;
constexpr int kLookEveryMs = 25;

// Tells an X11 desktop that the launch behind this startup id is done, so that its busy cursor
// and taskbar entry for the second copy end here, where its request was answered.
void CompleteStartup(const std::string &startupId) {
    xcb_connection_t *connection = X11Connection();
    if (connection == nullptr || startupId.empty()) {
        return;
    }
    const xcb_atom_t atoms[] = {X11Atom(connection, "_NET_STARTUP_INFO_BEGIN"),
                                X11Atom(connection, "_NET_STARTUP_INFO")};
    const xcb_window_t root = X11Root(connection);
    const std::string message = "remove: ID=" + startupId;
    // The message goes in pieces of 20 bytes, its closing NUL included.
    for (std::size_t at = 0; at <= message.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = at == 0 ? atoms[0] : atoms[1];
        message.copy(reinterpret_cast<char *>(event.data.data8), 20, at);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_flush(connection);
}

// A Wayland window comes forward with a token from the desktop: Wayland's own, or the startup id,
// where Debian's launchers (GIO, gtk-launch) pass the Wayland token. Qt's Wayland windows take it
// from the environment when they ask to be activated; no token of an earlier request is reused.
// An X11 window needs none.
bool PassOnToken(const Tokens &tokens) {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        return true;
    }
    const std::string &token =
        tokens.activationToken.empty() ? tokens.startupId : tokens.activationToken;
    if (token.empty()) {
        qunsetenv("XDG_ACTIVATION_TOKEN");
        return false;
    }
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
    return true;
}

} // namespace

void ComeForward(QWidget &window, const Tokens &tokens, std::function<void(Answer)> answer) {
    const bool withToken = PassOnToken(tokens);
    CompleteStartup(tokens.startupId);
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();

    auto *look = new QTimer(&window);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(look, &QTimer::timeout, &window, [&window, look, waited, answer, withToken] {
        if (window.isActiveWindow()) {
            look->deleteLater();
            answer(Answer::Raised);
        } else if (waited->elapsed() >= kActiveWithinMs) {
            look->deleteLater();
            if (!withToken) {
                answer(Answer::NoToken);
                return;
            }
            QApplication::alert(&window);
            answer(Answer::Asked);
        }
    });
    look->start(kLookEveryMs);
}

} // namespace tavrelpd
