#pragma once

#include <xcb/xcb.h>

namespace tavrelpd {

// The connection to the X server where the program runs on X11; nothing elsewhere.
xcb_connection_t *X11Connection();

// The X server's atom of this name.
xcb_atom_t X11Atom(xcb_connection_t *connection, const char *name);

// The root window of the connection's first screen.
xcb_window_t X11Root(xcb_connection_t *connection);

} // namespace tavrelpd
