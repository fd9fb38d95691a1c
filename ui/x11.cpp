/*
 * Hands callers raw xcb handles; a null connection means no X11, and must be ruled out before the
 * other two calls, which use it unchecked.
 */
#include "x11.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

namespace tavrelpd {

// Qt's offscreen platform answers for X11 too, with no connection.
xcb_connection_t *X11Connection() {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    return x11->connection();
}

xcb_atom_t X11Atom(xcb_connection_t *connection, const char *name) {
    // Waits for a server round trip at each call, as nothing is cached; the 0 creates a missing
    // atom.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // After a failed request this frees null, which is harmless.
    std::free(reply);
    return atom;
}

xcb_window_t X11Root(xcb_connection_t *connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

} // namespace tavrelpd
