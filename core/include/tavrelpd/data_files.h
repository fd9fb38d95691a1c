#pragma once

#include "tavrelpd/app_state.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrelpd {

inline constexpr std::string_view kDataFileName = "tavrel.dat";
inline constexpr std::string_view kTemplateFileName = "TavrelPD.dat";
inline constexpr std::string_view kReadmeFileName = "TavrelPD.txt";
inline constexpr std::string_view kMarker = "??//TavrelPD//??";

struct Loaded {
    friend bool operator==(const Loaded &, const Loaded &) = default;
};
struct LoadFailure {
    std::string strNoFile;
    friend bool operator==(const LoadFailure &, const LoadFailure &) = default;
};
using LoadResult = std::variant<Loaded, LoadFailure>;

struct Written {
    friend bool operator==(const Written &, const Written &) = default;
};
struct WriteFailed {
    std::string reason; // what the system said, for the user
    friend bool operator==(const WriteFailed &, const WriteFailed &) = default;
};
using WriteResult = std::variant<Written, WriteFailed>;

// A restore that had nothing to do: no Apply wrote the data file during this run.
struct Untouched {
    friend bool operator==(const Untouched &, const Untouched &) = default;
};
using RestoreResult = std::variant<Untouched, Written, WriteFailed>;

// Reads the data file, the template and the readme from the working directory, in that order,
// stopping at the first that cannot be read. Whatever was read before a failure stays in place;
// txtData is set only once all three are in.
LoadResult LoadDataFiles(AppState &state, std::string &readme);

// The text without its final line end (CR LF, a lone LF or a lone CR). A text without one comes
// back whole, so no content byte is ever taken for a line end.
std::string_view TextLessLineEnd(std::string_view text);

// Replaces the data file with the text ended by exactly one CR LF. The text may come in pieces,
// so that a large one need not be put together first.
WriteResult WriteDataFile(const std::vector<std::string_view> &pieces);
inline WriteResult WriteDataFile(std::string_view text) {
    return WriteDataFile(std::vector<std::string_view>{text});
}

// Replaces the data file with these bytes exactly, as start-up content is to come back.
WriteResult WriteDataFileVerbatim(std::string_view bytes);

// Puts the start-up content back if some Apply wrote the data file.
RestoreResult RestoreDataFile(const AppState &state);

} // namespace tavrelpd
