#include "replace_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

namespace fs = std::filesystem;

WriteFailed Failure(std::string_view what, int error) {
    return WriteFailed{std::string(what) + ": " + std::strerror(error)};
}

// Where the bytes really live: the rename must replace the link's target, not the link.
fs::path ResolveLinks(fs::path path) {
    constexpr int kMaxHops = 40;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) {
            return path;
        }
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            return path;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

fs::path DirectoryOf(const fs::path &path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A new file beside the target, created exclusively so nothing else's file is ever reused.
int CreateTemporary(const fs::path &target, std::string &name) {
    for (int attempt = 0;; ++attempt) {
        name = (DirectoryOf(target) / ("." + target.filename().string() + ".")).string() +
               std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 100) {
            return fd;
        }
    }
}

// The rename has already made the new file the real one, so a directory that cannot be synced
// does not undo the replacement; there is nothing left to report.
void SyncDirectory(const fs::path &directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes the whole new content and makes it durable before it may take the old file's place.
WriteResult FillTemporary(int fd, const struct stat *old,
                          const std::vector<std::string_view> &pieces) {
    for (const std::string_view piece : pieces) {
        if (!WriteAll(fd, piece)) {
            return Failure("cannot write", errno);
        }
    }
    if (old != nullptr && ::fchmod(fd, old->st_mode & 07777) != 0) {
        return Failure("cannot keep the file's permissions", errno);
    }
    if (::fsync(fd) != 0) {
        return Failure("cannot write", errno);
    }
    return Written{};
}

} // namespace

WriteResult ReplaceFile(std::string_view path, const std::vector<std::string_view> &pieces) {
    const fs::path target = ResolveLinks(fs::path(path));

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // The directory may let us rename over a file that we may not write; honour the file's bits.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return Failure("cannot write", errno);
    }

    std::string temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0) {
        return Failure("cannot create a file beside it", errno);
    }
    WriteResult result = FillTemporary(fd, exists ? &old : nullptr, pieces);
    if (::close(fd) != 0 && std::holds_alternative<Written>(result)) {
        result = Failure("cannot write", errno);
    }
    if (std::holds_alternative<Written>(result) &&
        ::rename(temporary.c_str(), target.c_str()) != 0) {
        result = Failure("cannot replace the file", errno);
    }
    if (std::holds_alternative<WriteFailed>(result)) {
        ::unlink(temporary.c_str());
        return result;
    }
    SyncDirectory(DirectoryOf(target));
    return result;
}

} // namespace tavrelpd
