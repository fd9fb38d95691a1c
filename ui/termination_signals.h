#pragma once

#include <QWidget>

namespace tavrelpd {

// Closes the window, exactly as its close box would, on SIGTERM, SIGHUP or SIGINT: a logout, a
// closed terminal or Ctrl+C then run the same close handling. The signal handler only writes a
// byte; the close runs later from the event loop.
void CloseOnTerminationSignals(QWidget &window);

} // namespace tavrelpd
