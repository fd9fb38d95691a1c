#pragma once

#include <QString>

#include <variant>

namespace tavrelpd {

// The folder to work in, as given: empty for the current folder.
struct WorkIn {
    QString folder;
};
// The command line has been answered (help, version, or what is wrong with it), with this status.
struct Answered {
    int status;
};

// Reads `tavrelpd [FOLDER]` with --help and --version, printing any answer itself. Needs no
// display, so that a command line can be checked anywhere.
std::variant<WorkIn, Answered> ReadCommandLine(int argc, char *argv[]);

} // namespace tavrelpd
