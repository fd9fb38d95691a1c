#pragma once

#include <xcb/xcb.h>

#include <initializer_list>
#include <vector>

namespace tavrelpd {

// The connection to the X server where the program runs on X11; nothing elsewhere.
xcb_connection_t *X11Connection();

// The X server's atom of this name.
xcb_atom_t X11Atom(xcb_connection_t *connection, const char *name);
// Asks for the atoms of these names, and goes on: the answers are taken as the atoms are needed.
void AskForX11Atoms(xcb_connection_t *connection, std::initializer_list<const char *> names);
// The atoms of these names, in order, asked for together: one wait for all the answers.
std::vector<xcb_atom_t> X11Atoms(xcb_connection_t *connection,
                                 std::initializer_list<const char *> names);

// The root window of the connection's first screen.
xcb_window_t X11Root(xcb_connection_t *connection);

} // namespace tavrelpd
