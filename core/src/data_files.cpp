#include "tavrelpd/data_files.h"

#include "read_file.h"
#include "replace_file.h"
#include "widen.h"

namespace tavrelpd {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool LoadInto(AppState &state, std::string_view name, std::string &destination) {
    state.strNoFile = name;
    std::optional<std::string> content = ReadRegularFile(state.strNoFile);
    if (!content) {
        return false;
    }
    destination = std::move(*content);
    return true;
}

} // namespace

LoadResult LoadDataFiles(AppState &state, std::string &readme) {
    state.txtOldDscrptn = kMarker;
    if (!LoadInto(state, kDataFileName, state.txtTavrel) ||
        !LoadInto(state, kTemplateFileName, state.txtTavrelPD) ||
        !LoadInto(state, kReadmeFileName, readme)) {
        return LoadFailure{state.strNoFile};
    }
    state.txtData = state.txtTavrel;
    return Loaded{};
}

std::string_view TextLessLineEnd(std::string_view text) {
    if (text.ends_with(kLineEnd)) {
        text.remove_suffix(kLineEnd.size());
    } else if (text.ends_with('\n') || text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    return text;
}

void EndInOneLineEnd(std::string &text) {
    text.resize(TextLessLineEnd(text).size());
    text.append(kLineEnd);
}

WriteResult WriteDataFile(std::string_view bytes) {
    return ReplaceFile(kDataFileName, bytes);
}

RestoreResult RestoreDataFile(const AppState &state) {
    if (!state.blnAppliedDscrptn) {
        return Untouched{};
    }
    if (!RegularFileHolds(std::string(kDataFileName), state.txtWritten)) {
        return ChangedElsewhere{};
    }
    return Widen<RestoreResult>(WriteDataFile(state.txtTavrel));
}

} // namespace tavrelpd
