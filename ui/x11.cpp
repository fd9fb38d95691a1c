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

namespace {

// An atom as known, or as asked for and not yet answered.
struct KnownAtom {
    std::optional<xcb_intern_atom_cookie_t> asked;
    xcb_atom_t atom = XCB_ATOM_NONE;
};

// An atom stays the same for as long as the X server runs, so each is asked for once; the round
// trips of the window's placement came before its first drawing.
std::map<std::pair<xcb_connection_t *, std::string>, KnownAtom> &KnownAtoms() {
    static std::map<std::pair<xcb_connection_t *, std::string>, KnownAtom> known;
    return known;
}

} // namespace

void AskForX11Atoms(xcb_connection_t *connection, std::initializer_list<const char *> names) {
    bool asked = false;
    for (const char *name : names) {
        const auto [atom, isNew] = KnownAtoms().try_emplace({connection, name});
        if (isNew) {
            atom->second.asked =
                xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
            asked = true;
        }
    }
    // Sent now, not with the next request that waits: the answer comes while the caller works on.
    if (asked) {
        xcb_flush(connection);
    }
}

std::vector<xcb_atom_t> X11Atoms(xcb_connection_t *connection,
                                 std::initializer_list<const char *> names) {
    AskForX11Atoms(connection, names);
    std::vector<xcb_atom_t> atoms;
    for (const char *name : names) {
        KnownAtom &known = KnownAtoms().at({connection, name});
        if (known.asked) {
            xcb_intern_atom_reply_t *reply =
                xcb_intern_atom_reply(connection, *known.asked, nullptr);
            known.asked.reset();
            known.atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(reply);
        }
        atoms.push_back(known.atom);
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
