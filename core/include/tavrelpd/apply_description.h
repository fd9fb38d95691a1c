#pragma once

#include "tavrelpd/app_state.h"
#include "tavrelpd/data_files.h"
#include "tavrelpd/width_measure.h"

#include <string_view>
#include <variant>

namespace tavrelpd {

// The template holds no marker, so there is no place for the description.
struct BadTemplate {
    friend bool operator==(const BadTemplate &, const BadTemplate &) = default;
};

using ApplyOutcome = std::variant<Written, InvalidCharacter, TooLong, BadTemplate, WriteFailed>;

// Writes the template with the description in the marker's place, ended by one CR LF, as the
// data file, or for an empty description the start-up content byte for byte. Once written,
// txtData holds exactly the file's bytes. txtData and blnAppliedDscrptn change only when the file
// was written, except that a template without a marker is left in txtData; a write that fails,
// for want of memory too, changes neither.
ApplyOutcome ApplyDescription(AppState &state, std::string_view description);

} // namespace tavrelpd
