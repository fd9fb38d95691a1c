#include "tavrelpd/journal.h"

#include "new_file.h"
#include "read_file.h"

#include "tavrelpd/data_files.h"
#include "tavrelpd/write_record.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

constexpr std::string_view kMagic = "tavrelpd journal 2\n";
constexpr mode_t kPrivateFile = 0600;

// A piece of `size` bytes taken off the front of `bytes`. Numbers are in the write records' own
// encoding.
std::optional<std::string_view> TakePiece(std::string_view &bytes, std::uint64_t size) {
    if (size > bytes.size()) {
        return std::nullopt;
    }
    const std::string_view piece = bytes.substr(0, size);
    bytes.remove_prefix(size);
    return piece;
}

// The header: the magic line, the data folder, the start-up content's fingerprint and the data
// file's identity where it is known, then a check of all of these.
std::string Header(std::string_view dataFolder, const Fingerprint &startUp,
                   const std::optional<FileIdentity> &dataFile) {
    std::string head(kMagic);
    PutNumber(head, dataFolder.size());
    head += dataFolder;
    PutNumber(head, startUp.size);
    PutNumber(head, startUp.hash);
    PutNumber(head, dataFile.has_value());
    PutIdentity(head, dataFile.value_or(FileIdentity{}));
    PutNumber(head, FingerprintOf(head).hash);
    return head;
}

struct ReadHeader {
    std::string_view dataFolder;
    Fingerprint startUp;
    std::optional<FileIdentity> dataFile;
};

// The header at the front of `bytes`, taken off them; or why it is not one.
std::variant<ReadHeader, BadJournal> TakeHeader(std::string_view &bytes) {
    const std::string_view whole = bytes;
    if (!bytes.starts_with(kMagic)) {
        return BadJournal{"it is not a journal of this program's"};
    }
    bytes.remove_prefix(kMagic.size());
    const std::optional<std::uint64_t> folderSize = TakeNumber(bytes);
    const std::optional<std::string_view> dataFolder =
        folderSize ? TakePiece(bytes, *folderSize) : std::nullopt;
    const std::optional<std::uint64_t> size = dataFolder ? TakeNumber(bytes) : std::nullopt;
    const std::optional<std::uint64_t> hash = size ? TakeNumber(bytes) : std::nullopt;
    const std::optional<std::uint64_t> known = hash ? TakeNumber(bytes) : std::nullopt;
    const std::optional<FileIdentity> file = known ? TakeIdentity(bytes) : std::nullopt;
    const std::size_t checked = whole.size() - bytes.size();
    const std::optional<std::uint64_t> check = file ? TakeNumber(bytes) : std::nullopt;
    if (!check) {
        return BadJournal{"it is cut short"};
    }
    if (*check != FingerprintOf(whole.substr(0, checked)).hash) {
        return BadJournal{"its header fails its check"};
    }
    return ReadHeader{*dataFolder, {*size, *hash}, *known != 0 ? file : std::nullopt};
}

} // namespace

// The fingerprint of a large start-up content takes a while: made ahead, the journal works it out
// beside the caller, from its own copies of what the header holds.
void Journal::MakeAhead() {
    if (file_ || ahead_) {
        return;
    }
    ahead_.emplace(true, [folder = folder_, name = name_, dataFolder = dataFolder_,
                          startUp = writes_.startUp, dataFileIs = writes_.dataFileIs] {
        const std::string head = Header(dataFolder, FingerprintOf(startUp), dataFileIs);
        auto created =
            CreateNewFile(folder, name, {head, std::string_view(startUp)}, kPrivateFile, true);
        auto *made = std::get_if<Created>(&created);
        return made == nullptr
                   ? Made{}
                   : Made{std::move(made->file), static_cast<off_t>(head.size() + startUp.size())};
    });
}

// A journal that could not be made ahead is made again with the first record.
void Journal::TakeMadeAhead() {
    if (ahead_) {
        Made made = ahead_->Take();
        ahead_.reset();
        file_ = std::move(made.file);
        length_ = made.length;
    }
}

// The first record goes in with the journal itself, under the one sync that makes it, where the
// journal was not made ahead.
std::optional<std::string> Journal::Before(const Fingerprint &text, const FileIdentity &file,
                                           bool needsNoSync) {
    const std::string record = EncodeRecord({RecordKind::Begun, text, file});
    TakeMadeAhead();
    if (file_) {
        if (!Append(record) || (!needsNoSync && ::fdatasync(file_.get()) != 0)) {
            return std::string("its journal cannot be written: ") + std::strerror(errno);
        }
        return std::nullopt;
    }
    const SharedText &startUp = writes_.startUp;
    const std::string head = Header(dataFolder_, StartUpFingerprint(writes_), writes_.dataFileIs);
    auto created = CreateNewFile(folder_, name_, {head, std::string_view(startUp), record},
                                 kPrivateFile, true);
    if (const auto *failed = std::get_if<WriteFailed>(&created)) {
        return "its journal cannot be made: " + failed->reason;
    }
    file_ = std::move(std::get<Created>(created).file);
    length_ = static_cast<off_t>(head.size() + startUp.size() + record.size());
    return std::nullopt;
}

void Journal::After(bool written) {
    if (file_) {
        Append(EncodeRecord({written ? RecordKind::Written : RecordKind::NotWritten, {}, {}}));
    }
}

bool Journal::Append(const std::string &record) {
    if (::pwrite(file_.get(), record.data(), record.size(), length_) !=
        static_cast<ssize_t>(record.size())) {
        const int error = errno;
        // A torn record is cut off again, so that later ones stay in step.
        [[maybe_unused]] const int ignored = ::ftruncate(file_.get(), length_);
        errno = error;
        return false;
    }
    length_ += static_cast<off_t>(record.size());
    return true;
}

void Journal::Remove() {
    TakeMadeAhead();
    if (file_) {
        file_.Close();
        RemoveJournal(folder_, name_);
    }
}

bool RemoveJournal(int folder, const std::string &name) {
    return RemoveDurably(folder, name);
}

void LeaveEndNote(int folder, const std::string &name, std::string_view note) {
    ::unlinkat(folder, name.c_str(), 0);
    CreateNewFile(folder, name, {note}, kPrivateFile, true);
}

std::optional<std::string> TakeEndNote(int folder, const std::string &name) {
    const FileDescriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        return std::nullopt;
    }
    std::optional<std::string> note = ReadRegularFile<std::string>(file.get());
    RemoveDurably(folder, name);
    return note;
}

FoundJournal ReadJournal(int folder, const std::string &name) {
    const FileDescriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT) {
            return NoJournal{};
        }
        return BadJournal{std::string("cannot open it: ") + std::strerror(errno)};
    }
    std::optional<std::string> whole = ReadRegularFile<std::string>(file.get());
    if (!whole) {
        return BadJournal{std::string("cannot read it: ") + std::strerror(errno)};
    }
    std::string_view bytes = *whole;
    auto header = TakeHeader(bytes);
    if (const auto *bad = std::get_if<BadJournal>(&header)) {
        return *bad;
    }
    const ReadHeader &head = std::get<ReadHeader>(header);
    const std::optional<std::string_view> startUp = TakePiece(bytes, head.startUp.size);
    if (!startUp) {
        return BadJournal{"it is cut short"};
    }
    if (FingerprintOf(*startUp) != head.startUp) {
        return BadJournal{"its copy of tavrel.dat's start-up content fails its check"};
    }
    HotJournal hot{std::string(head.dataFolder),
                   {SharedText(*startUp), head.startUp, {}, head.dataFile}};
    // Past the last record that reads whole and passes its check, nothing is known: a power cut
    // may have lost, torn or zeroed the end of a write that had begun, so a write begun stays one
    // that may have reached the data file.
    for (; bytes.size() >= kRecordSize; bytes.remove_prefix(kRecordSize)) {
        const std::optional<WriteRecord> record = DecodeRecord(bytes.substr(0, kRecordSize));
        if (!record) {
            break;
        }
        Follow(*record, hot.writes);
    }
    return hot;
}

} // namespace tavrelpd
