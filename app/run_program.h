#pragma once

#include <functional>

namespace tavrelpd {

class frmTavrelPD;

// The whole program, from its command line to its exit status: it takes the folder's lock,
// starts the guardian, opens the main window, runs the event loop, and puts the data file back
// however the run ends. `whenShown` runs once the window is up, before the loop: a test uses it
// to make an Apply as a user would. Once a window has run, it ends the process itself.
int RunProgram(int argc, char *argv[], const std::function<void(frmTavrelPD &)> &whenShown = {});

} // namespace tavrelpd
