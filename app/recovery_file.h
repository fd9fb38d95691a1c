#pragma once

#include <QString>

#include <string_view>
#include <variant>

namespace tavrelpd {

struct Saved {
    QString path;
};
struct NotSaved {
    QString reason;
};

// Keeps the data file's start-up content when it cannot go back where it came from, so that it
// is not lost with the program: in $XDG_STATE_HOME/tavrelpd (~/.local/state/tavrelpd when that
// is not set), in a file named after the working folder and the time.
std::variant<Saved, NotSaved> SaveRecoveryFile(std::string_view startUpContent);

} // namespace tavrelpd
