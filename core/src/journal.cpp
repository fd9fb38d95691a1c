/*
 * Keeps a run's undo record in one file: a head with the data folder's path and the start-up
 * content, then records of one fixed size. Before adds a record ahead of each write and After adds
 * how it ended, so the two must alternate; ReadJournal takes the same layout apart and replays the
 * records through Begin and Finish. The end notes are plain files of their own that share the
 * opening and removing steps.
 */
#include "tavrelpd/journal.h"

#include "read_file.h"
#include "replace_file.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

constexpr std::string_view kMagic = "tavrelpd journal 1\n";
constexpr mode_t kPrivateFile = 0600;

// Each record: its kind, then the text's size and hash, in the machine's own order: a journal is
// read back only on the machine that wrote it.
constexpr char kBegun = 'b';
constexpr char kWritten = 'w';
constexpr char kNotWritten = 'n';
// 17 bytes: one for the kind and eight each for size and hash.
constexpr std::size_t kRecordSize = 1 + 2 * sizeof(std::uint64_t);

std::string Number(std::uint64_t value) {
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

// Takes a number, or a length-prefixed piece, off the front of `bytes`.
std::optional<std::uint64_t> TakeNumber(std::string_view &bytes) {
    std::uint64_t value = 0;
    if (bytes.size() < sizeof value) {
        return std::nullopt;
    }
    std::memcpy(&value, bytes.data(), sizeof value);
    bytes.remove_prefix(sizeof value);
    return value;
}

std::optional<std::string_view> TakePiece(std::string_view &bytes) {
    const std::optional<std::uint64_t> size = TakeNumber(bytes);
    // The length is compared with what is left, not added to anything, so a huge one in a damaged
    // file cannot overflow.
    if (!size || *size > bytes.size()) {
        return std::nullopt;
    }
    const std::string_view piece = bytes.substr(0, *size);
    bytes.remove_prefix(*size);
    return piece;
}

std::string Record(char kind, const Fingerprint &text) {
    return std::string(1, kind) + Number(text.size) + Number(text.hash);
}

} // namespace

// The first record goes in with the journal itself, under the one sync that makes it.
std::optional<std::string> Journal::Before(const Fingerprint &text) {
    // An open `file_` marks that the journal has been made. If making it fails, `file_` stays
    // closed and the next Before tries again from the start.
    if (file_) {
        if (!Append(kBegun, text) || ::fdatasync(file_.get()) != 0) {
            return std::string("its journal cannot be written: ") + std::strerror(errno);
        }
        return std::nullopt;
    }
    const std::string head =
        std::string(kMagic) + Number(dataFolder_.size()) + dataFolder_ + Number(startUp_.size());
    const std::string first = Record(kBegun, text);
    auto created = CreateNewFile(folder_, name_, {head, std::string_view(startUp_), first},
                                 kPrivateFile, true);
    if (const auto *failed = std::get_if<WriteFailed>(&created)) {
        return "its journal cannot be made: " + failed->reason;
    }
    file_ = std::move(std::get<Created>(created).file);
    // For a 7-byte folder path the head is 19 + 8 + 7 + 8 = 42 bytes; with 100 bytes of start-up
    // content and the first record, the next one goes in at 159.
    length_ = static_cast<off_t>(head.size() + startUp_.size() + first.size());
    return std::nullopt;
}

void Journal::After(bool written) {
    if (file_) {
        // The fingerprint is left zero, since reading back uses only the kind of such a record; it
        // is still written, to keep all records one size.
        Append(written ? kWritten : kNotWritten, {});
    }
}

bool Journal::Append(char kind, const Fingerprint &text) {
    const std::string record = Record(kind, text);
    // Written at `length_`, which moves on only after success, so the next record takes the place
    // of a failed one. A short write counts as failed.
    if (::pwrite(file_.get(), record.data(), record.size(), length_) !=
        static_cast<ssize_t>(record.size())) {
        // Kept because ftruncate may overwrite errno, which Before puts in its message.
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
    // A run that made no journal removes none, so a file it did not create under that name stays.
    if (file_) {
        file_.Close();
        RemoveJournal(folder_, name_);
    }
}

bool RemoveJournal(int folder, const std::string &name) {
    // A file that is already gone counts as removed.
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
        return false;
    }
    ::fsync(folder);
    return true;
}

void LeaveEndNote(int folder, const std::string &name, std::string_view note) {
    ::unlinkat(folder, name.c_str(), 0);
    CreateNewFile(folder, name, {note}, kPrivateFile, true);
}

std::optional<std::string> TakeEndNote(int folder, const std::string &name) {
    // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from waiting if the name is a pipe.
    const FileDescriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        return std::nullopt;
    }
    std::optional<std::string> note = ReadRegularFile<std::string>(file.get());
    // Taken away even where reading failed, so a note is tried once and not at every start.
    RemoveJournal(folder, name);
    return note;
}

FoundJournal ReadJournal(int folder, const std::string &name) {
    const FileDescriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        // Only a missing file means no journal; any other error is reported, so that a hot journal
        // is not passed over.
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
    if (!bytes.starts_with(kMagic)) {
        return BadJournal{"it is not a journal of this program's"};
    }
    bytes.remove_prefix(kMagic.size());
    const std::optional<std::string_view> dataFolder = TakePiece(bytes);
    // A missing folder leaves this empty too, so the one test below covers both.
    const std::optional<std::string_view> startUp = dataFolder ? TakePiece(bytes) : std::nullopt;
    if (!startUp) {
        return BadJournal{"it is cut short"};
    }
    HotJournal hot{std::string(*dataFolder), std::string(*startUp), {}};
    // A record torn by a power cut, at the end, is as if it had never been begun.
    for (; bytes.size() >= kRecordSize; bytes.remove_prefix(kRecordSize)) {
        // The loop condition leaves 16 bytes after the kind, so both numbers are there to take.
        std::string_view record = bytes.substr(1, kRecordSize - 1);
        Fingerprint text;
        text.size = *TakeNumber(record);
        text.hash = *TakeNumber(record);
        if (bytes[0] == kBegun) {
            hot.writes.Begin(text);
        } else {
            hot.writes.Finish(bytes[0] == kWritten);
        }
    }
    return hot;
}

} // namespace tavrelpd
