#include "tavrelpd/write_record.h"

#include <cstring>

namespace tavrelpd {
namespace {

constexpr std::size_t kCheckedSize = kRecordSize - sizeof(std::uint64_t);

void Put(std::string &bytes, std::uint64_t value) {
    bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
}

std::uint64_t Take(std::string_view &bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    bytes.remove_prefix(sizeof value);
    return value;
}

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

std::string EncodeRecord(const WriteRecord &record) {
    std::string bytes(1, static_cast<char>(record.kind));
    bytes.reserve(kRecordSize);
    for (const std::uint64_t value :
         {record.text.size, record.text.hash, static_cast<std::uint64_t>(record.file.device),
          static_cast<std::uint64_t>(record.file.inode),
          static_cast<std::uint64_t>(record.file.owner)}) {
        Put(bytes, value);
    }
    Put(bytes, FingerprintOf(bytes).hash);
    return bytes;
}

std::optional<WriteRecord> DecodeRecord(std::string_view bytes) {
    if (bytes.size() != kRecordSize || !IsKnownKind(bytes[0])) {
        return std::nullopt;
    }
    std::string_view check = bytes.substr(kCheckedSize);
    if (Take(check) != FingerprintOf(bytes.substr(0, kCheckedSize)).hash) {
        return std::nullopt;
    }
    WriteRecord record;
    record.kind = static_cast<RecordKind>(bytes[0]);
    bytes.remove_prefix(1);
    record.text.size = Take(bytes);
    record.text.hash = Take(bytes);
    record.file.device = static_cast<dev_t>(Take(bytes));
    record.file.inode = static_cast<ino_t>(Take(bytes));
    record.file.owner = static_cast<uid_t>(Take(bytes));
    return record;
}

void Follow(const WriteRecord &record, WrittenTexts &texts,
            std::optional<FileIdentity> &dataFileIs) {
    switch (record.kind) {
    case RecordKind::Begun:
        texts.Begin(record.text, record.file);
        break;
    case RecordKind::Written:
        if (texts.pendingFile) {
            dataFileIs = texts.pendingFile;
        }
        texts.Finish(true);
        break;
    case RecordKind::NotWritten:
        texts.Finish(false);
        break;
    case RecordKind::Ended:
        break;
    }
}

} // namespace tavrelpd
