#pragma once

#include <optional>
#include <string>
#include <variant>

namespace tavrelpd {

// The folder to work in, as given, byte for byte; none for the current folder.
struct WorkIn {
    std::optional<std::string> folder;
    bool settleOnly = false; // only settle what earlier runs left undone, without a window
};
// The command line has been answered (help, version, or what is wrong with it), with this status.
struct Answered {
    int status;
};

// Reads `tavrelpd [--settle] [FOLDER]` with --help and --version, printing any answer itself. Needs
// no display, so that a command line can be checked anywhere. A folder's name is taken as the bytes
// it is, so that any folder the system can name can be worked in.
std::variant<WorkIn, Answered> ReadCommandLine(int argc, char *argv[]);

} // namespace tavrelpd
