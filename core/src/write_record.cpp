/*
 * Turns the record of a write into a fixed row of bytes and back, and replays records into the
 * state of a run. EncodeRecord puts down the kind, the text's size and hash, the file's identity
 * and last a hash over all of these; DecodeRecord takes them in the same order and gives nothing
 * if the length, the kind or that hash is wrong. Follow applies one record at a time, so records
 * have to reach it in the order they were made.
 */
#include "tavrelpd/write_record.h"

#include <cstring>

namespace tavrelpd {
namespace {

constexpr std::size_t kCheckedSize = kRecordSize - sizeof(std::uint64_t);

// A new kind has to be added here too, or DecodeRecord turns its records away.
bool IsKnownKind(char kind) {
    switch (static_cast<RecordKind>(kind)) {
    case RecordKind::Begun:
    case RecordKind::Written:
    case RecordKind::NotWritten:
    case RecordKind::Ended:
        return true;
    }
    return false;
}

} // namespace

// The bytes go in as they lie in memory, so their order is that of the machine.
void PutNumber(std::string &bytes, std::uint64_t value) {
    bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void PutIdentity(std::string &bytes, const FileIdentity &file) {
    for (const std::uint64_t value :
         {static_cast<std::uint64_t>(file.device), static_cast<std::uint64_t>(file.inode),
          static_cast<std::uint64_t>(file.owner)}) {
        PutNumber(bytes, value);
    }
}

std::optional<std::uint64_t> TakeNumber(std::string_view &bytes) {
    std::uint64_t value = 0;
    if (bytes.size() < sizeof value) {
        return std::nullopt;
    }
    std::memcpy(&value, bytes.data(), sizeof value);
    bytes.remove_prefix(sizeof value);
    return value;
}

// Each number is asked for only if the one before it was there; on failure the view may already
// have moved past some of them.
std::optional<FileIdentity> TakeIdentity(std::string_view &bytes) {
    const std::optional<std::uint64_t> device = TakeNumber(bytes);
    const std::optional<std::uint64_t> inode = device ? TakeNumber(bytes) : std::nullopt;
    const std::optional<std::uint64_t> owner = inode ? TakeNumber(bytes) : std::nullopt;
    if (!owner) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<dev_t>(*device), static_cast<ino_t>(*inode),
                        static_cast<uid_t>(*owner)};
}

std::string EncodeRecord(const WriteRecord &record) {
    std::string bytes(1, static_cast<char>(record.kind));
    bytes.reserve(kRecordSize);
    PutNumber(bytes, record.text.size);
    PutNumber(bytes, record.text.hash);
    PutIdentity(bytes, record.file);
    // The hash is worked out before PutNumber appends it, so it covers the 41 bytes so far: 1 for
    // the kind and five numbers of 8.
    PutNumber(bytes, FingerprintOf(bytes).hash);
    return bytes;
}

std::optional<WriteRecord> DecodeRecord(std::string_view bytes) {
    if (bytes.size() != kRecordSize || !IsKnownKind(bytes[0])) {
        return std::nullopt;
    }
    std::string_view check = bytes.substr(kCheckedSize);
    if (TakeNumber(check) != FingerprintOf(bytes.substr(0, kCheckedSize)).hash) {
        return std::nullopt;
    }
    WriteRecord record;
    record.kind = static_cast<RecordKind>(bytes[0]);
    bytes.remove_prefix(1);
    record.text.size = *TakeNumber(bytes);
    record.text.hash = *TakeNumber(bytes);
    record.file = *TakeIdentity(bytes);
    return record;
}

void Follow(const WriteRecord &record, RunWrites &writes) {
    switch (record.kind) {
    case RecordKind::Begun:
        writes.texts.Begin(record.text, record.file);
        break;
    case RecordKind::Written:
        // Without a pending file, dataFileIs keeps its earlier value.
        if (writes.texts.pendingFile) {
            writes.dataFileIs = writes.texts.pendingFile;
        }
        writes.texts.Finish(true);
        break;
    case RecordKind::NotWritten:
        writes.texts.Finish(false);
        break;
    case RecordKind::Ended:
        break;
    }
}

} // namespace tavrelpd
