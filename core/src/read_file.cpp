#include "read_file.h"

#include "tavrelpd/file_descriptor.h"
#include "tavrelpd/text_bytes.h"

#include <algorithm>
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
    // The buffer is reused, so a piece is valid only during the call of `take`. With full reads, a
    // file of 200000 bytes comes as three pieces of 65536 and one of 3392.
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

// Room for `size` bytes in all, the bytes so far kept, and keeping the first `size` only.
void SetRoom(std::string &text, std::size_t size) {
    text.resize(size);
}
void SetRoom(TextBytes &text, std::size_t size) {
    text.Grow(size);
}
void Keep(std::string &text, std::size_t size) {
    text.resize(size);
}
void Keep(TextBytes &text, std::size_t size) {
    text.Shorten(size);
}

// Read straight into the text, with a byte of room more than the file's size: the read that
// finds the end comes without a copy of its own, and a file that grew meanwhile is read whole.
template <typename Text> std::optional<Text> ReadWhole(int fd, const struct stat &info) {
    try {
        Text content;
        SetRoom(content, static_cast<std::size_t>(info.st_size) + 1);
        std::size_t got = 0;
        for (;;) {
            if (got == content.size()) {
                SetRoom(content, got + std::max(got, std::size_t{64} << 10));
            }
            const ssize_t read = ::read(fd, content.data() + got, content.size() - got);
            if (read == 0) {
                Keep(content, got);
                return content;
            }
            if (read < 0 && errno != EINTR) {
                return std::nullopt;
            }
            got += read > 0 ? static_cast<std::size_t>(read) : 0;
        }
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return std::nullopt;
    }
}

} // namespace

template <typename Text>
std::optional<Text> ReadRegularFile(const std::string &name, struct stat *seen) {
    struct stat info {};
    const FileDescriptor file = OpenRegularFile(name, info);
    if (!file) {
        return std::nullopt;
    }
    std::optional<Text> content = ReadWhole<Text>(file.get(), info);
    // On failure `seen` keeps what the caller had in it.
    if (content && seen != nullptr) {
        *seen = info;
    }
    return content;
}

// Reads from the descriptor's current offset, moves it to the end and leaves the descriptor open
// for its owner.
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
