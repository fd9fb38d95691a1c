#include "x11.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tavrelpd {

// Qt's offscreen platform answers for X11 too, with no connection.
xcb_connection_t *X11Connection() {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    return x11->connection();
}

// An atom stays the same for as long as the X server runs, so each is asked for once; the round
// trips of the window's placement came before its first drawing.
std::vector<xcb_atom_t> X11Atoms(xcb_connection_t *connection,
                                 std::initializer_list<const char *> names) {
    static std::map<std::pair<xcb_connection_t *, std::string>, xcb_atom_t> known;
    std::vector<std::optional<xcb_intern_atom_cookie_t>> asked;
    for (const char *name : names) {
        asked.push_back(known.contains({connection, name})
                            ? std::nullopt
                            : std::optional(xcb_intern_atom(
                                  connection, 0, static_cast<uint16_t>(std::strlen(name)), name)));
    }
    std::vector<xcb_atom_t> atoms;
    auto cookie = asked.begin();
    for (const char *name : names) {
        if (*cookie) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, **cookie, nullptr);
            if (reply != nullptr) {
                known[{connection, name}] = reply->atom;
            }
            std::free(reply);
        }
        const auto found = known.find({connection, name});
        atoms.push_back(found != known.end() ? found->second : xcb_atom_t{XCB_ATOM_NONE});
        ++cookie;
    }
    return atoms;
}

xcb_atom_t X11Atom(xcb_connection_t *connection, const char *name) {
    return X11Atoms(connection, {name}).front();
}

xcb_window_t X11Root(xcb_connection_t *connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

} // namespace tavrelpd
