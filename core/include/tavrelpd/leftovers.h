#pragma once

#include "tavrelpd/fingerprint.h"
#include "tavrelpd/recovery_file.h"

#include <algorithm>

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
// that holds a text known to be kept elsewhere (what the data file holds, or a text that an
// earlier run's journal named) goes; any other is first saved in a recovery file for
// `dataFolder`.
std::vector<Leftover> ClearLeftovers(const RecoveryPlaces &places, std::string_view dataFolder,
                                     std::string_view dataFile,
                                     const std::vector<Fingerprint> &earlierTexts);

} // namespace tavrelpd
