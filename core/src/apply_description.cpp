#include "tavrelpd/apply_description.h"

#include "widen.h"

#include <new>
#include <string>

namespace tavrelpd {
namespace {

// The template with the description in the place of its first marker, under the line-end rule.
TextBytes FilledTemplate(std::string_view pattern, std::size_t markerAt, std::size_t markerSize,
                         std::string_view description) {
    TextBytes text;
    text.reserve(pattern.size() - markerSize + description.size() + 2);
    const std::string_view after = pattern.substr(markerAt + markerSize);
    text.append(pattern.data(), markerAt)
        .append(description.data(), description.size())
        .append(after.data(), after.size());
    EndInOneLineEnd(text);
    return text;
}

// Once the new text is on disk it becomes the working one, in place of the old, which goes.
ApplyOutcome WriteAndKeep(AppState &state, const SharedText &text) {
    const WriteResult result = WriteOwnText(state, text);
    if (std::holds_alternative<Written>(result)) {
        state.txtData = text;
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
    const std::string_view pattern = state.txtTavrelPD;
    const std::size_t markerAt = pattern.find(state.txtOldDscrptn);
    if (markerAt == std::string::npos) {
        state.txtData = state.txtTavrelPD;
        return BadTemplate{};
    }
    // The old working text is still the file's until the new one is written; it is dropped only
    // then, so that an Apply holds at most the two.
    return WriteAndKeep(state, SharedText::Taking(FilledTemplate(
                                   pattern, markerAt, state.txtOldDscrptn.size(), description)));
} catch (const std::bad_alloc &) {
    return WriteFailed{"out of memory"};
}

} // namespace tavrelpd
