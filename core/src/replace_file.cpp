#include "replace_file.h"

#include "tavrelpd/file_descriptor.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

WriteFailed Failure(std::string_view what, int error) {
    return WriteFailed{std::string(what) + ": " + std::strerror(error)};
}

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the bytes really live: the rename must replace a link's target, not the link. A loop of
// links stays a link, which is then refused as not a regular file.
std::string ResolveLinks(std::string path) {
    constexpr int kMaxHops = 40;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return path;
        }
        target.resize(static_cast<std::size_t>(length));
        path = target.starts_with('/') || path.find('/') == std::string::npos
                   ? target
                   : FolderOf(path) + "/" + target;
    }
    return path;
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

// The new content, in a file of its own beside the old one. Where the file system allows, it has
// no name until it is whole, so a program killed while writing leaves nothing behind; elsewhere
// it is named at once and removed again unless it has taken the old file's place.
class NewFile {
public:
    NewFile(int folder, std::string target) : folder_(folder), target_(std::move(target)) {}
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile() {
        if (!name_.empty()) {
            ::unlinkat(folder_, name_.c_str(), 0);
        }
    }

    bool Create() {
        file_ = FileDescriptor(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (file_) {
            return true;
        }
        return Name([this](const std::string &name) {
            file_ = FileDescriptor(
                ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            return bool(file_);
        });
    }

    int get() const { return file_.get(); }

    // Gives the finished file a name in the folder, if it has none yet, and closes it.
    bool Finish() {
        if (name_.empty() && !Name([this](const std::string &name) { return Link(name); })) {
            return false;
        }
        return file_.Close();
    }

    bool TakeThePlace() {
        if (::renameat(folder_, name_.c_str(), folder_, target_.c_str()) != 0) {
            return false;
        }
        name_.clear();
        return true;
    }

private:
    // Tries names that nothing else uses until `use` takes one.
    template <typename Use> bool Name(Use use) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = "." + target_ + "." + std::to_string(::getpid()) + "-" +
                               std::to_string(attempt) + ".tmp";
            if (use(name)) {
                name_ = std::move(name);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    bool Link(const std::string &name) const {
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               (errno == ENOENT &&
                ::linkat(file_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0);
    }

    int folder_;
    std::string target_;
    FileDescriptor file_;
    std::string name_;
};

// Extended attributes carry ACLs among other things. The system may refuse some of them to an
// ordinary user (a security label, say); the new file then keeps the folder's default for those.
void KeepExtendedAttributes(const std::string &old, int fresh) {
    const ssize_t listed = ::llistxattr(old.c_str(), nullptr, 0);
    if (listed <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(listed));
    const ssize_t length = ::llistxattr(old.c_str(), names.data(), names.size());
    std::vector<char> value;
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        const char *name = &names[static_cast<std::size_t>(at)];
        const ssize_t size = ::lgetxattr(old.c_str(), name, nullptr, 0);
        if (size < 0) {
            continue;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::lgetxattr(old.c_str(), name, value.data(), value.size());
        if (got >= 0) {
            ::fsetxattr(fresh, name, value.data(), static_cast<std::size_t>(got), 0);
        }
    }
}

// The converter and its user must be able to go on using the file as before: the same owner and
// group where the process may give them (root may; anyone may keep a group they belong to), the
// same extended attributes, then the same permissions, which a change of owner would clear.
bool KeepAttributes(const std::string &old, const struct stat &info, int fresh) {
    if (::fchown(fresh, info.st_uid, info.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fresh, static_cast<uid_t>(-1), info.st_gid);
    }
    KeepExtendedAttributes(old, fresh);
    return ::fchmod(fresh, info.st_mode & 07777) == 0;
}

WriteResult Replace(const std::string &target, std::string_view bytes) {
    const std::string folderPath = FolderOf(target);
    const std::string name = NameOf(target);
    const FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return Failure("cannot open its folder", errno);
    }
    struct stat old {};
    const bool exists = ::fstatat(folder.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        return Failure("cannot look at it", errno);
    }
    if (exists && !S_ISREG(old.st_mode)) {
        return WriteFailed{"it is not a regular file"};
    }
    // The folder may let us rename over a file that we may not write; honour the file's bits.
    if (exists && ::faccessat(folder.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
        return Failure("cannot write", errno);
    }

    NewFile fresh(folder.get(), name);
    if (!fresh.Create()) {
        return Failure("cannot create a file beside it", errno);
    }
    if (!WriteAll(fresh.get(), bytes)) {
        return Failure("cannot write", errno);
    }
    if (exists && !KeepAttributes(target, old, fresh.get())) {
        return Failure("cannot keep the file's permissions", errno);
    }
    // Durable before it may take the old file's place, so a crash leaves one or the other whole.
    if (::fsync(fresh.get()) != 0 || !fresh.Finish()) {
        return Failure("cannot write", errno);
    }
    if (!fresh.TakeThePlace()) {
        return Failure("cannot replace the file", errno);
    }
    // The rename has made the new file the real one, so a folder that cannot be synced does not
    // undo the replacement; there is nothing left to report.
    ::fsync(folder.get());
    return Written{};
}

} // namespace

WriteResult ReplaceFile(std::string_view path, std::string_view bytes) {
    try {
        return Replace(ResolveLinks(std::string(path)), bytes);
    } catch (const std::bad_alloc &) {
        return WriteFailed{"out of memory"}; // short enough to need no memory of its own
    }
}

} // namespace tavrelpd
