#include "tavrelpd/data_files.h"

#include "read_file.h"
#include "replace_file.h"
#include "widen.h"

#include <future>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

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

// The fingerprint of a text about to be written. A large one is worked out on a thread of its own
// while the text is written, so that the write does not wait for it; where no thread can be
// started, it is worked out when asked for.
class FingerprintBeside {
public:
    FingerprintBeside(AppState &state, const SharedText &text,
                      std::span<const std::string_view> pieces)
        : pieces_(pieces) {
        if (text.SameBytesAs(state.txtTavrel)) {
            known_ = StartUpFingerprint(state);
            return;
        }
        constexpr std::size_t kWorthAThread = 1 << 20;
        if (text.size() >= kWorthAThread) {
            try {
                beside_ =
                    std::async(std::launch::async, [pieces] { return FingerprintOf(pieces); });
            } catch (const std::system_error &) {
                // worked out when asked for
            } catch (const std::bad_alloc &) {
                // the same
            }
        }
    }

    Fingerprint Get() {
        if (!known_) {
            known_ = beside_.valid() ? beside_.get() : FingerprintOf(pieces_);
        }
        return *known_;
    }

private:
    std::span<const std::string_view> pieces_;
    std::optional<Fingerprint> known_;
    std::future<Fingerprint> beside_; // waited for, if still running, as it goes
};

} // namespace

// The witness hears of the text once the new file is on disk and before it takes any name: until
// then no file of the folder has changed, so a run killed meanwhile leaves nothing to undo.
WriteResult WriteOwnText(AppState &state, const SharedText &own, bool evenUnheard) {
    const std::vector<std::string_view> pieces = own.Pieces();
    FingerprintBeside fingerprint(state, own, pieces);
    bool begun = false;
    bool heard = false;
    const auto tellTheWitness = [&]() -> std::optional<WriteFailed> {
        const Fingerprint text = fingerprint.Get();
        const std::optional<std::string> unheard =
            state.witness == nullptr ? std::nullopt : state.witness->Before(text);
        heard = !unheard;
        if (!heard && !evenUnheard) {
            return WriteFailed{*unheard};
        }
        state.txtWritten.Begin(text);
        begun = true;
        return std::nullopt;
    };
    const WriteResult result =
        ReplaceFile(kDataFileName, pieces, &state.dataFileIs, tellTheWitness);
    if (begun) {
        const bool written = std::holds_alternative<Written>(result);
        state.txtWritten.Finish(written);
        if (heard && state.witness != nullptr) {
            state.witness->After(written);
        }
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
