#pragma once

#include "tavrelpd/recovery_file.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrelpd {

// A new data file that an earlier run of this user's was making when it was killed, between
// naming the file and putting it in the data file's place: it may hold the only copy of a
// start-up content that the run was putting back.
struct Leftover {
    std::string name;
    // Removed, for it held what the data file holds; or saved first; or kept, for it could not
    // be saved.
    std::variant<std::monostate, Saved, NotSaved> fate;
};

// Clears the current folder of such files, where the process that made them has gone: each
// that holds anything but `dataFile` is first saved in a recovery file for `dataFolder`.
std::vector<Leftover> ClearLeftovers(const RecoveryPlaces &places, std::string_view dataFolder,
                                     std::string_view dataFile);

} // namespace tavrelpd
