#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace tavrelpd {

// Makes every signal that would end the program by default, and that a program may catch, end it
// through the one end of the run instead: a logout, a closed terminal, Ctrl+C or Ctrl+\, a kill,
// a CPU limit. The signals of a fault in the program itself (SIGSEGV and the like) keep their
// default. SIGPIPE and SIGXFSZ are ignored, so that a write fails with an error the program
// reports. Returns why this could not be done, or nothing.
QString CatchTerminationSignals();

// Once the event loop runs, calls `caught` with the name of each signal caught. The signal
// handler only writes the signal's number to a socket, so nothing runs inside it.
void OnTerminationSignal(QObject &context, std::function<void(const QString &name)> caught);

} // namespace tavrelpd
