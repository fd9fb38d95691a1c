#include "tavrelpd/apply_description.h"

#include "widen.h"

#include <string>
#include <vector>

namespace tavrelpd {
namespace {

// The new data text comes in pieces, written straight from the template, and goes into txtData
// only once it is on disk. It goes into txtData's old buffer: a data text may be megabytes, and
// Apply is pressed again and again.
ApplyOutcome Commit(AppState &state, const std::vector<std::string_view> &text,
                    const WriteResult &written) {
    if (std::holds_alternative<Written>(written)) {
        state.txtData.clear();
        for (const std::string_view piece : text) {
            state.txtData.append(piece);
        }
        state.blnAppliedDscrptn = true;
    }
    return Widen<ApplyOutcome>(written);
}

} // namespace

ApplyOutcome ApplyDescription(AppState &state, std::string_view description) {
    if (description.empty()) {
        const std::string_view startUp = state.txtTavrel;
        return Commit(state, {startUp}, WriteDataFileVerbatim(startUp));
    }
    const MeasureResult measured = MeasureDescription(description);
    if (const auto *invalid = std::get_if<InvalidCharacter>(&measured)) {
        return *invalid;
    }
    if (const auto *tooLong = std::get_if<TooLong>(&measured)) {
        return *tooLong;
    }
    const std::string_view layout = state.txtTavrelPD;
    const std::size_t markerAt = layout.find(state.txtOldDscrptn);
    if (markerAt == std::string_view::npos) {
        state.txtData = layout;
        return BadTemplate{};
    }
    const std::string_view before = layout.substr(0, markerAt);
    const std::string_view after = layout.substr(markerAt + state.txtOldDscrptn.size());
    return Commit(state, {before, description, after}, WriteDataFile({before, description, after}));
}

} // namespace tavrelpd
