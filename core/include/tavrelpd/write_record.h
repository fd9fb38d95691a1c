#pragma once

#include "tavrelpd/app_state.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrelpd {

// What a run says of each of its writes of the data file, in the one encoding that its journal
// keeps on disk and its guardian hears through a pipe: a write begun (the new file, whole on disk,
// about to take the data file's name), then finished or failed; and, to the guardian alone, the
// run's end. Each record is of one fixed size and carries a check of its own, so that a record
// torn or zeroed by a power cut, or garbled, is never taken for another.
enum class RecordKind : char {
    Begun = 'b',
    Written = 'w',
    NotWritten = 'n',
    Ended = 'e',
};

struct WriteRecord {
    RecordKind kind = RecordKind::Ended;
    Fingerprint text;  // Begun: what the new file holds
    FileIdentity file; // Begun: the new file itself
    friend bool operator==(const WriteRecord &, const WriteRecord &) = default;
};

// Kind, size, hash, device, inode and owner as eight bytes each, then the check: in the machine's
// own order, for a journal is read back only on the machine that wrote it.
inline constexpr std::size_t kRecordSize = 1 + 6 * sizeof(std::uint64_t);

// The extended attribute in which a new file of the run's own carries its begun record, where the
// file system keeps such attributes: on disk with the file's bytes, under the sync that makes them
// durable, so that the journal's copy need not be synced as well. It never goes with the file's
// other attributes to a later file, and never onto the start-up content put back.
inline constexpr char kMarkAttribute[] = "user.tavrelpd.write";

std::string EncodeRecord(const WriteRecord &record);
// The record, or nothing where the bytes are not one whole record that passes its check.
std::optional<WriteRecord> DecodeRecord(std::string_view bytes);

// The pieces of the encoding, for the journal's header too: a number, and a file's identity.
void PutNumber(std::string &bytes, std::uint64_t value);
void PutIdentity(std::string &bytes, const FileIdentity &file);
// Taken off the front of `bytes`; nothing where they are too short.
std::optional<std::uint64_t> TakeNumber(std::string_view &bytes);
std::optional<FileIdentity> TakeIdentity(std::string_view &bytes);

// Follows a write record as the program itself does: what the data file may hold, and which file
// it is once a write has taken its name.
void Follow(const WriteRecord &record, RunWrites &writes);

} // namespace tavrelpd
