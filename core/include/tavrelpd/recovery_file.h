#pragma once

#include "tavrelpd/file_descriptor.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrelpd {

// Where the start-up content of a data file goes when it cannot go back: places that survive a
// reboot and belong to the user, best first.
struct RecoveryPlace {
    std::string folder;
    bool made = false; // a folder of the program's own, made where missing and kept private
};
using RecoveryPlaces = std::vector<RecoveryPlace>;

// $XDG_STATE_HOME/tavrelpd, ~/.local/state/tavrelpd, then the home folder itself; the home
// folder is $HOME, or the user's own from the password database where that is unset.
RecoveryPlaces UsualRecoveryPlaces();

// A folder of the user's own that nobody else may enter, made with its parents where missing. One
// that is a link, or another user's, is refused rather than taken over; one of the user's own
// that others may enter is made private. Returns why not.
std::variant<FileDescriptor, std::string> OpenPrivateFolder(const std::string &path);

struct Saved {
    std::string path;
};
struct NotSaved {
    std::string reason; // what went wrong in each place tried
};

// Saves `content` in a new file of the first place that takes it: mode 0600, in a folder that
// only the user may enter, written and synced whole before it is reported saved, and never
// through a link. Its name tells the data file's folder, in short, and the time; a second file
// beside it, named as it is with ".folder" added, holds the folder's whole path.
std::variant<Saved, NotSaved> SaveRecoveryFile(const RecoveryPlaces &places,
                                               std::string_view dataFolder,
                                               std::string_view content);

} // namespace tavrelpd
