#include "tavrelpd/data_files.h"

#include "read_file.h"
#include "replace_file.h"
#include "trusted_walk.h"
#include "widen.h"

#include "tavrelpd/beside.h"
#include "tavrelpd/write_record.h"

#include <optional>
#include <span>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace tavrelpd {
namespace {

bool IsLineEndByte(char byte) {
    return byte == '\r' || byte == '\n';
}

// Each file is read through the walk that the data file's writes take, so that a link that another
// user could have made is read no more than it is written: the bytes read are those of the very
// file whose identity comes back. Where such a link stands, `refused` gets why.
template <typename Text>
std::optional<FileIdentity> LoadInto(AppState &state, std::string_view name, Text &destination,
                                     std::string &refused) {
    state.strNoFile = name;
    auto opened = OpenThroughTrustedWalk(name);
    if (const auto *unread = std::get_if<Unread>(&opened);
        unread != nullptr && unread->refusedLink) {
        refused = unread->reason;
    }
    auto *file = std::get_if<OpenedFile>(&opened);
    if (file == nullptr) {
        return std::nullopt;
    }
    std::optional<Text> content = ReadRegularFile<Text>(file->file.get());
    if (!content) {
        return std::nullopt;
    }
    destination = std::move(*content);
    return file->identity;
}

} // namespace

LoadResult LoadDataFiles(AppState &state, std::string &readme) {
    state.txtOldDscrptn = kMarker;
    TextBytes data;
    TextBytes pattern;
    std::string refused;
    state.writes.dataFileIs = LoadInto(state, kDataFileName, data, refused);
    const bool loaded = state.writes.dataFileIs &&
                        LoadInto(state, kTemplateFileName, pattern, refused) &&
                        LoadInto(state, kReadmeFileName, readme, refused);
    state.writes.startUp = SharedText::Taking(std::move(data));
    state.txtTavrelPD = SharedText::Taking(std::move(pattern));
    if (!loaded) {
        return LoadFailure{state.strNoFile, refused};
    }
    state.txtData = state.txtTavrel();
    return Loaded{};
}

// The files are read in order, so only the readme is missing where it is the one that failed.
bool LetsApply(const LoadResult &loaded) {
    const auto *failure = std::get_if<LoadFailure>(&loaded);
    return failure == nullptr || failure->strNoFile == kReadmeFileName;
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

WriteResult WriteDataFile(std::span<const std::string_view> pieces) {
    return ReplaceFile(kDataFileName, pieces, std::nullopt);
}

const Fingerprint &StartUpFingerprint(RunWrites &writes) {
    if (!writes.startUpPrint) {
        writes.startUpPrint = FingerprintOf(writes.startUp);
    }
    return *writes.startUpPrint;
}

namespace {

constexpr std::size_t kWorthAThread = 1 << 20;

// The fingerprint of a text about to be written, a large one worked out while it is written.
Beside<Fingerprint> FingerprintBeside(RunWrites &writes, const SharedText &text,
                                      std::span<const std::string_view> pieces) {
    if (text.SameBytesAs(writes.startUp)) {
        return {false, [known = StartUpFingerprint(writes)] { return known; }};
    }
    return {text.size() >= kWorthAThread, [pieces] { return FingerprintOf(pieces); }};
}

// The start-up content goes back exactly as it was found, without a mark of the run's.
bool IsStartUp(RunWrites &writes, const SharedText &own, const Fingerprint &text) {
    return own.SameBytesAs(writes.startUp) ||
           (text.size == writes.startUp.size() && text == StartUpFingerprint(writes));
}

// The witness hears of the text once the new file is on disk and before it takes any name: until
// then no file of the folder has changed, so a run killed meanwhile leaves nothing to undo. Before
// the witness, `mayName` may still end the write there. A text of the run's own carries its begun
// record as its mark.
WriteResult WriteOwnTextIf(RunWrites &writes, WriteWitness *witness, const SharedText &own,
                           bool evenUnheard, const BeforeNaming &mayName) {
    const std::vector<std::string_view> pieces = own.Pieces();
    Beside<Fingerprint> fingerprint = FingerprintBeside(writes, own, pieces);
    const auto markOf = [&](const FileIdentity &file) -> std::optional<std::string> {
        const Fingerprint text = fingerprint.Get();
        if (IsStartUp(writes, own, text)) {
            return std::nullopt;
        }
        return EncodeRecord({RecordKind::Begun, text, file});
    };
    bool begun = false;
    bool heard = false;
    std::optional<FileIdentity> made;
    const auto tellTheWitness = [&](const FileIdentity &file,
                                    bool marked) -> std::optional<WriteFailed> {
        made = file;
        if (mayName) {
            if (std::optional<WriteFailed> stopped = mayName(file, marked)) {
                return stopped;
            }
        }
        const Fingerprint text = fingerprint.Get();
        const std::optional<std::string> unheard =
            witness == nullptr
                ? std::nullopt
                : witness->Before(text, file, marked || IsStartUp(writes, own, text));
        heard = !unheard;
        if (!heard && !evenUnheard) {
            return WriteFailed{*unheard};
        }
        writes.texts.Begin(text, file);
        begun = true;
        return std::nullopt;
    };
    const WriteResult result =
        ReplaceFile(kDataFileName, pieces, writes.dataFileIs, tellTheWitness, markOf);
    const bool written = std::holds_alternative<Written>(result);
    if (written && made) {
        writes.dataFileIs = made;
    }
    if (begun) {
        writes.texts.Finish(written);
        if (heard && witness != nullptr) {
            witness->After(written);
        }
    }
    return result;
}

// The data file read back through the trusted walk, as it is written.
FileLook LookAtDataFile() {
    auto opened = OpenThroughTrustedWalk(kDataFileName);
    if (auto *file = std::get_if<OpenedFile>(&opened)) {
        return LookAtRegularFile(file->file.get());
    }
    if (std::holds_alternative<Absent>(opened)) {
        return Absent{};
    }
    return std::get<Unread>(opened);
}

// Why the data file, as it was read back, is not to be replaced; nothing where it holds a text of
// the run's own.
std::optional<RestoreResult> WhyKept(const FileLook &look, const Fingerprint &startUp,
                                     const WrittenTexts &written) {
    if (std::holds_alternative<Absent>(look)) {
        return DataFileGone{};
    }
    if (const auto *unread = std::get_if<Unread>(&look)) {
        return NotCompared{unread->reason};
    }
    const Fingerprint held = std::get<Fingerprint>(look);
    if (held == startUp) {
        return Untouched{};
    }
    if (!written.Holds(held)) {
        return ChangedElsewhere{};
    }
    return std::nullopt;
}

// The begun record that `file` carries as its mark, where it names that very file.
std::optional<WriteRecord> OwnMarkOf(const OpenedFile &file) {
    char mark[kRecordSize];
    const ssize_t size = ::fgetxattr(file.file.get(), kMarkAttribute, mark, sizeof mark);
    std::optional<WriteRecord> record = size == static_cast<ssize_t>(sizeof mark)
                                            ? DecodeRecord(std::string_view(mark, sizeof mark))
                                            : std::nullopt;
    if (!record || record->kind != RecordKind::Begun || record->file != file.identity) {
        return std::nullopt;
    }
    return record;
}

// A data file kept as it is may still be the file of one of the run's writes, saved over in place
// by another program (Wine saves so): the run's mark goes from it, as from no other file.
void TakeOwnMarkOff(const WrittenTexts &texts) {
    const auto opened = OpenThroughTrustedWalk(kDataFileName);
    const auto *file = std::get_if<OpenedFile>(&opened);
    if (const std::optional<WriteRecord> mark = file ? OwnMarkOf(*file) : std::nullopt;
        mark && texts.Holds(mark->text)) {
        ::fremovexattr(file->file.get(), kMarkAttribute);
    }
}

// A write of which nothing more was heard (the program killed while it wrote) may have given the
// data file's name to its new file; where it did, that is the file to put back, through a link
// too.
void AdoptPendingFile(RunWrites &writes) {
    if (!writes.texts.pendingFile) {
        return;
    }
    const auto opened = OpenThroughTrustedWalk(kDataFileName);
    if (const auto *file = std::get_if<OpenedFile>(&opened);
        file != nullptr && file->identity == *writes.texts.pendingFile) {
        writes.dataFileIs = file->identity;
    }
}

} // namespace

// The mark counts only on the very file that its record names: a copy of a marked file, with its
// attributes, is another file. Nor is one of the start-up content's the run's: no write of the
// run's marks that text, so it is an earlier run's, left on the file this run found. It tells of
// a write that reached the data file, so of the last one that did: the write under way, where it
// is that one, which then is finished; otherwise one finished before it, whose end the journal
// may have lost.
void FollowDataFileMark(RunWrites &writes) {
    const auto opened = OpenThroughTrustedWalk(kDataFileName);
    const auto *file = std::get_if<OpenedFile>(&opened);
    const std::optional<WriteRecord> mark = file ? OwnMarkOf(*file) : std::nullopt;
    if (!mark || mark->text == StartUpFingerprint(writes)) {
        return;
    }
    if (writes.texts.pendingFile == mark->file) {
        Follow({RecordKind::Written, {}, {}}, writes);
    } else {
        writes.texts.written = mark->text;
        writes.dataFileIs = mark->file;
    }
}

WriteResult WriteOwnText(RunWrites &writes, WriteWitness *witness, const SharedText &own,
                         bool evenUnheard) {
    return WriteOwnTextIf(writes, witness, own, evenUnheard, nullptr);
}

// The file is read back while the start-up content is written beside it, rather than before, so
// that the end costs little more than the write; the new file takes the name only where the old
// one still holds a text of the run's own, and whatever else the file holds is kept whether or not
// the write could be made.
RestoreResult RestoreDataFile(RunWrites &writes, WriteWitness *witness) {
    if (!writes.texts.MayHoldOwnText()) {
        return Untouched{};
    }
    AdoptPendingFile(writes);
    Beside<std::optional<RestoreResult>> whyKept(
        writes.startUp.size() >= kWorthAThread,
        [startUp = StartUpFingerprint(writes), written = writes.texts] {
            return WhyKept(LookAtDataFile(), startUp, written);
        });
    const WriteResult written =
        WriteOwnTextIf(writes, witness, writes.startUp, true,
                       [&whyKept](const FileIdentity &, bool) -> std::optional<WriteFailed> {
                           if (whyKept.Get()) {
                               return WriteFailed{"the data file is kept as it is"};
                           }
                           return std::nullopt;
                       });
    if (const std::optional<RestoreResult> &why = whyKept.Get()) {
        TakeOwnMarkOff(writes.texts);
        return *why;
    }
    return Widen<RestoreResult>(written);
}

} // namespace tavrelpd
