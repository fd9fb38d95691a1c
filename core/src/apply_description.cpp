#include "tavrelpd/apply_description.h"

#include "widen.h"

#include <new>
#include <string>

namespace tavrelpd {
namespace {

// The template with the description in the place of its first marker, under the line-end rule,
// joined from the template's own bytes: only the description and the line end are copied. A
// description holds no line-end byte, so the rule meets only the template's part after it.
SharedText FilledTemplate(const SharedText &pattern, std::size_t markerAt, std::size_t markerSize,
                          std::string_view description) {
    const std::string_view bytes = pattern;
    const std::string_view after = bytes.substr(markerAt + markerSize);
    return SharedText::Joining({{&pattern, bytes.substr(0, markerAt)},
                                {nullptr, description},
                                {&pattern, TextLessLineEnd(after)},
                                {nullptr, kLineEnd}});
}

// Once the new text is on disk it becomes the working one, in place of the old, which goes.
ApplyOutcome WriteAndKeep(AppState &state, const SharedText &text) {
    const WriteResult result = WriteOwnText(state.writes, state.witness, text);
    if (std::holds_alternative<Written>(result)) {
        state.txtData = text;
    }
    return Widen<ApplyOutcome>(result);
}

} // namespace

ApplyOutcome ApplyDescription(AppState &state, std::string_view description) try {
    if (description.empty()) {
        return WriteAndKeep(state, state.txtTavrel());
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
    return WriteAndKeep(state, FilledTemplate(state.txtTavrelPD, markerAt,
                                              state.txtOldDscrptn.size(), description));
} catch (const std::bad_alloc &) {
    return WriteFailed{"out of memory"};
}

} // namespace tavrelpd
