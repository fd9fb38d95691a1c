#include "tavrelpd/apply_description.h"

#include "widen.h"

#include <new>
#include <string>

namespace tavrelpd {
namespace {

// The template with the description in the place of its first marker, under the line-end rule.
std::string FilledTemplate(std::string_view pattern, std::size_t markerAt, std::size_t markerSize,
                           std::string_view description) {
    std::string text;
    text.reserve(pattern.size() - markerSize + description.size() + 2);
    text.append(pattern.substr(0, markerAt))
        .append(description)
        .append(pattern.substr(markerAt + markerSize));
    EndInOneLineEnd(text);
    return text;
}

// Everything the state will hold is in memory before the file is touched, so running out of
// memory can only happen while the old file is still in place. Once the new text is on disk it
// becomes the working one, and the end of the run compares the file with it.
ApplyOutcome WriteAndKeep(AppState &state, std::string text) {
    std::string written = text;
    const WriteResult result = WriteDataFile(text);
    if (std::holds_alternative<Written>(result)) {
        state.txtData = std::move(text);
        state.txtWritten = std::move(written);
        state.blnAppliedDscrptn = true;
    }
    return Widen<ApplyOutcome>(result);
}

} // namespace

ApplyOutcome ApplyDescription(AppState &state, std::string_view description) try {
    if (description.empty()) {
        return WriteAndKeep(state, state.txtTavrel);
    }
    const MeasureResult measured = MeasureDescription(description);
    if (const auto *invalid = std::get_if<InvalidCharacter>(&measured)) {
        return *invalid;
    }
    if (const auto *tooLong = std::get_if<TooLong>(&measured)) {
        return *tooLong;
    }
    const std::size_t markerAt = state.txtTavrelPD.find(state.txtOldDscrptn);
    if (markerAt == std::string::npos) {
        state.txtData = state.txtTavrelPD;
        return BadTemplate{};
    }
    return WriteAndKeep(state, FilledTemplate(state.txtTavrelPD, markerAt,
                                              state.txtOldDscrptn.size(), description));
} catch (const std::bad_alloc &) {
    return WriteFailed{"out of memory"};
}

} // namespace tavrelpd
