#include "tavrelpd/data_files.h"

#include "read_file.h"
#include "replace_file.h"
#include "widen.h"

#include <sys/stat.h>

namespace tavrelpd {
namespace {

bool IsLineEndByte(char byte) {
    return byte == '\r' || byte == '\n';
}

template <typename Text>
bool LoadInto(AppState &state, std::string_view name, Text &destination,
              std::optional<FileIdentity> *identity = nullptr) {
    state.strNoFile = name;
    struct stat info {};
    std::optional<Text> content = ReadRegularFile<Text>(state.strNoFile, &info);
    if (!content) {
        return false;
    }
    destination = std::move(*content);
    if (identity != nullptr) {
        *identity = FileIdentity{info.st_dev, info.st_ino, info.st_uid};
    }
    return true;
}

} // namespace

LoadResult LoadDataFiles(AppState &state, std::string &readme) {
    state.txtOldDscrptn = kMarker;
    TextBytes data;
    TextBytes pattern;
    const bool loaded = LoadInto(state, kDataFileName, data, &state.dataFileIs) &&
                        LoadInto(state, kTemplateFileName, pattern) &&
                        LoadInto(state, kReadmeFileName, readme);
    state.txtTavrel = SharedText::Taking(std::move(data));
    state.txtTavrelPD = SharedText::Taking(std::move(pattern));
    if (!loaded) {
        return LoadFailure{state.strNoFile};
    }
    state.txtData = state.txtTavrel;
    return Loaded{};
}

std::string_view TextLessLineEnd(std::string_view text) {
    const std::size_t size = text.size();
    if (size >= 2 && IsLineEndByte(text[size - 2]) && IsLineEndByte(text[size - 1])) {
        text.remove_suffix(2);
    } else if (size >= 1 && IsLineEndByte(text[size - 1])) {
        text.remove_suffix(1);
    }
    return text;
}

WriteResult WriteDataFile(std::span<const std::string_view> pieces,
                          std::optional<FileIdentity> *dataFileIs) {
    return ReplaceFile(kDataFileName, pieces, dataFileIs);
}

const Fingerprint &StartUpFingerprint(AppState &state) {
    if (!state.txtTavrelPrint) {
        state.txtTavrelPrint = FingerprintOf(state.txtTavrel);
    }
    return *state.txtTavrelPrint;
}

namespace {

Fingerprint FingerprintOfOwnText(AppState &state, const SharedText &text) {
    return text.SameBytesAs(state.txtTavrel) ? StartUpFingerprint(state)
                                             : FingerprintOf(text.Pieces());
}

} // namespace

WriteResult WriteOwnText(AppState &state, const SharedText &own, bool evenUnheard) {
    const Fingerprint text = FingerprintOfOwnText(state, own);
    const std::optional<std::string> unheard =
        state.witness == nullptr ? std::nullopt : state.witness->Before(text);
    const bool heard = !unheard;
    if (!heard && !evenUnheard) {
        return WriteFailed{*unheard};
    }
    state.txtWritten.Begin(text);
    const WriteResult result = WriteDataFile(own.Pieces(), &state.dataFileIs);
    const bool written = std::holds_alternative<Written>(result);
    state.txtWritten.Finish(written);
    if (heard && state.witness != nullptr) {
        state.witness->After(written);
    }
    return result;
}

RestoreResult RestoreDataFile(AppState &state) {
    if (!state.txtWritten.MayHoldOwnText()) {
        return Untouched{};
    }
    const FileLook look = LookAtRegularFile(std::string(kDataFileName));
    if (std::holds_alternative<Absent>(look)) {
        return DataFileGone{};
    }
    if (const auto *unread = std::get_if<Unread>(&look)) {
        return NotCompared{unread->reason};
    }
    const Fingerprint held = std::get<Fingerprint>(look);
    if (held == StartUpFingerprint(state)) {
        return Untouched{};
    }
    if (!state.txtWritten.Holds(held)) {
        return ChangedElsewhere{};
    }
    return Widen<RestoreResult>(WriteOwnText(state, state.txtTavrel, true));
}

} // namespace tavrelpd
