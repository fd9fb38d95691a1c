#include "read_file.h"

#include "tavrelpd/file_descriptor.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>

namespace tavrelpd {
namespace {

// Opened without blocking, so that a named pipe with no writer cannot hang the open.
FileDescriptor OpenRegularFile(const std::string &name, struct stat &info) {
    FileDescriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    return file;
}

// Hands the file's bytes to `take` a piece at a time, until the end, a read error, or `take`
// saying it wants no more.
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
        if (!take(std::string_view(buffer, static_cast<std::size_t>(got)))) {
            return false;
        }
    }
}

} // namespace

std::optional<std::string> ReadRegularFile(const std::string &name) {
    struct stat info {};
    const FileDescriptor file = OpenRegularFile(name, info);
    if (!file) {
        return std::nullopt;
    }
    try {
        std::string content;
        content.reserve(static_cast<std::size_t>(info.st_size));
        if (!ReadPieces(file.get(), [&content](std::string_view piece) {
                content.append(piece);
                return true;
            })) {
            return std::nullopt;
        }
        return content;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

bool RegularFileHolds(const std::string &name, std::string_view bytes) {
    struct stat info {};
    const FileDescriptor file = OpenRegularFile(name, info);
    return file && static_cast<std::size_t>(info.st_size) == bytes.size() &&
           ReadPieces(file.get(),
                      [&bytes](std::string_view piece) {
                          if (!bytes.starts_with(piece)) {
                              return false;
                          }
                          bytes.remove_prefix(piece.size());
                          return true;
                      }) &&
           bytes.empty();
}

} // namespace tavrelpd
