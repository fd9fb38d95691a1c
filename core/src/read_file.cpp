#include "read_file.h"

#include "tavrelpd/file_descriptor.h"
#include "tavrelpd/text_bytes.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>

namespace tavrelpd {
namespace {

// Opened without blocking, so that a named pipe with no writer cannot hang the open. Sets errno
// to EINVAL for anything but a regular file.
FileDescriptor OpenRegularFile(const std::string &name, struct stat &info) {
    FileDescriptor file(
        ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &info) != 0) {
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return {};
    }
    return file;
}

// Hands the file's bytes to `take` a piece at a time, until the end or a read error.
template <typename Take> bool ReadPieces(int fd, Take take) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        take(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

} // namespace

template <typename Text> std::optional<Text> ReadWhole(int fd, const struct stat &info) {
    try {
        Text content;
        content.reserve(static_cast<std::size_t>(info.st_size));
        if (!ReadPieces(fd, [&content](std::string_view piece) {
                content.append(piece.data(), piece.size());
            })) {
            return std::nullopt;
        }
        return content;
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return std::nullopt;
    }
}

template <typename Text>
std::optional<Text> ReadRegularFile(const std::string &name, struct stat *seen) {
    struct stat info {};
    const FileDescriptor file = OpenRegularFile(name, info);
    if (!file) {
        return std::nullopt;
    }
    std::optional<Text> content = ReadWhole<Text>(file.get(), info);
    if (content && seen != nullptr) {
        *seen = info;
    }
    return content;
}

template <typename Text> std::optional<Text> ReadRegularFile(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    return ReadWhole<Text>(fd, info);
}

template std::optional<std::string> ReadRegularFile<std::string>(const std::string &,
                                                                 struct stat *);
template std::optional<std::string> ReadRegularFile<std::string>(int);
template std::optional<TextBytes> ReadRegularFile<TextBytes>(int);

FileLook LookAtRegularFile(int fd) {
    Fingerprinter fingerprint;
    if (!ReadPieces(fd, [&fingerprint](std::string_view piece) { fingerprint.Add(piece); })) {
        return Unread{std::string("cannot read it: ") + std::strerror(errno)};
    }
    return fingerprint.Done();
}

} // namespace tavrelpd
