#include "replace_file.h"

#include "tavrelpd/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

WriteFailed Failure(std::string_view step, int error) {
    return WriteFailed{std::string(step) + ": " + std::strerror(error)};
}

// Whether a link may be followed: only one that the running user (or root) made, in a folder that
// the user (or root) owns and nobody else may write, so that nobody else could have put it there
// or swapped it since. A link of anyone else's could lead the write into any file the running
// user may write, a root-owned one for a program run as root.
bool TrustedLink(int folder, const struct stat &link) {
    struct stat holder {};
    const auto ours = [](uid_t owner) { return owner == ::geteuid() || owner == 0; };
    return ::fstat(folder, &holder) == 0 && ours(link.st_uid) && ours(holder.st_uid) &&
           (holder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> NamesOf(std::string_view path) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) {
            names.emplace_back(path.substr(at, slash - at));
        }
        at = slash + 1;
    }
    return names;
}

FileDescriptor OpenFolderAt(int folder, const char *name) {
    return FileDescriptor(::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Where the file really lives: its folder and its name there, reached one name at a time and
// through trusted links only, so that what was checked is what is written. The rename must
// replace a link's target, not the link.
struct Reached {
    FileDescriptor folder;
    std::string name;
    bool throughALink = false;
};
// A link on the way that is not followed.
struct RefusedLink {
    std::string name;
    WriteFailed Why() const {
        return {"'" + name +
                "' is a link that another user could have made or changed, so it is "
                "not followed"};
    }
};

std::variant<Reached, WriteFailed, RefusedLink> Reach(std::string_view path) {
    constexpr int kMaxLinks = 40;
    Reached reached{OpenFolderAt(AT_FDCWD, path.starts_with('/') ? "/" : "."), {}, false};
    std::vector<std::string> left = NamesOf(path);
    std::reverse(left.begin(), left.end());
    for (int links = 0; !left.empty();) {
        std::string name = std::move(left.back());
        left.pop_back();
        struct stat info {};
        if (!reached.folder) {
            return Failure("cannot open a folder on its way", errno);
        }
        if (name == "." && !left.empty()) {
            continue;
        }
        if (::fstatat(reached.folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(info.st_mode)) {
            if (left.empty()) {
                reached.name = std::move(name);
                return reached;
            }
            reached.folder = OpenFolderAt(reached.folder.get(), name.c_str());
            continue;
        }
        if (!TrustedLink(reached.folder.get(), info)) {
            return RefusedLink{name};
        }
        if (++links > kMaxLinks) {
            return WriteFailed{"it is not a regular file"};
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length =
            ::readlinkat(reached.folder.get(), name.c_str(), target.data(), target.size());
        if (length < 0) {
            return Failure("cannot read its link", errno);
        }
        target.resize(static_cast<std::size_t>(length));
        std::vector<std::string> more = NamesOf(target);
        left.insert(left.end(), more.rbegin(), more.rend());
        if (target.starts_with('/')) {
            reached.folder = OpenFolderAt(AT_FDCWD, "/");
        }
        reached.throughALink = true;
    }
    return WriteFailed{"it has no name"};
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

// A file being made in a folder. Where the file system allows, it has no name until it is whole,
// so that a program killed while writing leaves nothing behind; elsewhere it is named at once,
// and whoever gives up on it removes that name again.
class NewFile {
public:
    explicit NewFile(int folder) : folder_(folder) {}
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile() { Discard(); }

    // Opens the file without a name, or else under the first of `nameFor(0)`, `nameFor(1)`, ...
    // that is free. False, with errno set, when neither could be made.
    template <typename NameFor> bool Open(mode_t mode, NameFor nameFor) {
        file_ = FileDescriptor(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file_) {
            return true;
        }
        return FirstFreeName(nameFor, [this, mode](const std::string &name) {
            file_ = FileDescriptor(::openat(
                folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            return bool(file_);
        });
    }

    int get() const { return file_.get(); }
    const std::string &name() const { return name_; }

    // Gives a file that has no name yet the first free name of `nameFor`.
    template <typename NameFor> bool Name(NameFor nameFor) {
        return !name_.empty() ||
               FirstFreeName(nameFor, [this](const std::string &name) { return Link(name); });
    }

    FileDescriptor Release() { return std::move(file_); }

    // The file now stands where it should: nothing is to be removed any more.
    void Keep() { name_.clear(); }

    // Removes the name the file has, if it has one; false when the folder will not let it go.
    bool Discard() {
        if (name_.empty() || ::unlinkat(folder_, name_.c_str(), 0) == 0 || errno == ENOENT) {
            name_.clear();
            return true;
        }
        return false;
    }

private:
    template <typename NameFor, typename Use> bool FirstFreeName(NameFor nameFor, Use use) {
        constexpr int kAttempts = 100;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            std::string name = nameFor(attempt);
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
    FileDescriptor file_;
    std::string name_;
};

// A failure that also says when the new file's name could not be removed again, so that the
// user knows what is left in the folder.
WriteFailed GiveUp(NewFile &fresh, WriteFailed failure) {
    const std::string left = fresh.name();
    if (!fresh.Discard()) {
        failure.reason +=
            "; '" + left + "' is left beside it and could not be removed: " + std::strerror(errno);
    }
    return failure;
}

// Extended attributes carry ACLs among other things. The system may refuse some of them to an
// ordinary user (a security label, say); the new file then keeps the folder's default for those.
void KeepExtendedAttributes(int old, int fresh) {
    const ssize_t listed = ::flistxattr(old, nullptr, 0);
    if (listed <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(listed));
    const ssize_t length = ::flistxattr(old, names.data(), names.size());
    std::vector<char> value;
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        const char *name = &names[static_cast<std::size_t>(at)];
        if (std::strcmp(name, "security.capability") == 0) {
            continue;
        }
        const ssize_t size = ::fgetxattr(old, name, nullptr, 0);
        if (size < 0) {
            continue;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(old, name, value.data(), value.size());
        if (got >= 0) {
            ::fsetxattr(fresh, name, value.data(), static_cast<std::size_t>(got), 0);
        }
    }
}

// The converter and its user must be able to go on using the file as before: the same owner and
// group where the process may give them (root may; anyone may keep a group they belong to), the
// same extended attributes, then the same permissions, which a change of owner would clear. No
// privilege goes with them: the new bytes are the program's, not the old file's, so neither the
// setuid and setgid bits nor file capabilities are carried over, whoever runs the program.
bool KeepAttributes(int old, const struct stat &info, int fresh) {
    if (::fchown(fresh, info.st_uid, info.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fresh, static_cast<uid_t>(-1), info.st_gid);
    }
    KeepExtendedAttributes(old, fresh);
    return ::fchmod(fresh, info.st_mode & 01777) == 0;
}

// A folder marked append-only (chattr +a) takes new names but lets none go, so a replacement
// there could only leave its new file behind.
bool OnlyTakesNewNames(int folder) {
    int flags = 0;
    return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

// The old file itself, opened once, so that what is checked and copied is one and the same file.
// Anything but a regular file is refused before it is opened, and never opened.
struct OldFile {
    FileDescriptor file;
    struct stat info {};
};
using Opened = std::variant<OldFile, WriteFailed, std::monostate>;

Opened OpenOldFile(int folder, const std::string &name) {
    struct stat seen {};
    if (::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return std::monostate{};
        }
        return Failure("cannot look at it", errno);
    }
    const WriteFailed notRegular{"it is not a regular file"};
    if (!S_ISREG(seen.st_mode)) {
        return notRegular;
    }
    OldFile old{FileDescriptor(::openat(folder, name.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
                {}};
    if (!old.file) {
        return Failure("cannot open it", errno);
    }
    if (::fstat(old.file.get(), &old.info) != 0) {
        return Failure("cannot look at it", errno);
    }
    if (!S_ISREG(old.info.st_mode) || old.info.st_ino != seen.st_ino) {
        return notRegular;
    }
    return old;
}

FileIdentity IdentityOf(const struct stat &info) {
    return {info.st_dev, info.st_ino, info.st_uid};
}

WriteResult Replace(std::string_view path, std::span<const std::string_view> pieces,
                    std::optional<FileIdentity> *leadsTo, const BeforeNaming &beforeNaming) {
    auto reached = Reach(path);
    if (const auto *failed = std::get_if<WriteFailed>(&reached)) {
        return *failed;
    }
    if (const auto *refused = std::get_if<RefusedLink>(&reached)) {
        return refused->Why();
    }
    const std::string &name = std::get<Reached>(reached).name;
    const FileDescriptor folder(
        ::openat(std::get<Reached>(reached).folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return Failure("cannot open its folder", errno);
    }
    Opened opened = OpenOldFile(folder.get(), name);
    if (const auto *failed = std::get_if<WriteFailed>(&opened)) {
        return *failed;
    }
    const auto *old = std::get_if<OldFile>(&opened);
    // A link may lead elsewhere than it did when the run began; only the file that the run found,
    // or has since written, is replaced through it.
    if (old != nullptr && leadsTo != nullptr && leadsTo->has_value() &&
        std::get<Reached>(reached).throughALink && **leadsTo != IdentityOf(old->info)) {
        return WriteFailed{"its link now leads to another file than the one this run found"};
    }
    // The folder may let us rename over a file that we may not write; honour the file's bits.
    if (old != nullptr && ::faccessat(folder.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
        return Failure("may not write it", errno);
    }
    if (OnlyTakesNewNames(folder.get())) {
        return WriteFailed{"its folder is append-only, so the file cannot be replaced"};
    }

    const auto nameFor = [&name](int attempt) { return TemporaryName(name, attempt); };
    NewFile fresh(folder.get());
    if (!fresh.Open(0666, nameFor)) {
        return Failure("cannot create a file beside it", errno);
    }
    for (const std::string_view piece : pieces) {
        if (!WriteAll(fresh.get(), piece)) {
            return GiveUp(fresh, Failure("cannot write the new file", errno));
        }
    }
    if (old != nullptr && !KeepAttributes(old->file.get(), old->info, fresh.get())) {
        return GiveUp(fresh, Failure("cannot give the new file the old one's permissions", errno));
    }
    struct stat made {};
    // Durable before it may take the old file's place, so a crash leaves one or the other whole.
    if (::fsync(fresh.get()) != 0 || ::fstat(fresh.get(), &made) != 0) {
        return GiveUp(fresh, Failure("cannot write the new file to disk", errno));
    }
    if (beforeNaming) {
        if (std::optional<WriteFailed> refused = beforeNaming(IdentityOf(made))) {
            return GiveUp(fresh, std::move(*refused));
        }
    }
    // Named only now and renamed at once, so that a kill leaves a named copy for the shortest
    // time it can.
    if (!fresh.Name(nameFor)) {
        return GiveUp(fresh, Failure("cannot finish the new file", errno));
    }
    if (::renameat(folder.get(), fresh.name().c_str(), folder.get(), name.c_str()) != 0) {
        return GiveUp(fresh, Failure("cannot put the new file in the old one's place", errno));
    }
    fresh.Keep();
    if (leadsTo != nullptr) {
        *leadsTo = IdentityOf(made);
    }
    // The rename has made the new file the real one, so a folder that cannot be synced does not
    // undo the replacement; there is nothing left to report.
    ::fsync(folder.get());
    return Written{};
}

} // namespace

std::variant<OpenedFile, Absent, Unread> OpenThroughTrustedWalk(std::string_view path) {
    auto reached = Reach(path);
    if (const auto *failed = std::get_if<WriteFailed>(&reached)) {
        return Unread{failed->reason};
    }
    if (const auto *refused = std::get_if<RefusedLink>(&reached)) {
        return Unread{refused->Why().reason, true};
    }
    const auto &found = std::get<Reached>(reached);
    Opened opened = OpenOldFile(found.folder.get(), found.name);
    if (std::holds_alternative<std::monostate>(opened)) {
        return Absent{};
    }
    if (const auto *failed = std::get_if<WriteFailed>(&opened)) {
        return Unread{failed->reason};
    }
    auto &old = std::get<OldFile>(opened);
    return OpenedFile{std::move(old.file), IdentityOf(old.info)};
}

std::string TemporaryName(std::string_view target, int attempt) {
    return "." + std::string(target) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(attempt) + ".tmp";
}

std::optional<pid_t> MakerOfTemporaryName(std::string_view name, std::string_view target) {
    const std::string start = "." + std::string(target) + ".";
    if (!name.starts_with(start) || !name.ends_with(".tmp")) {
        return std::nullopt;
    }
    name.remove_prefix(start.size());
    name.remove_suffix(4);
    const std::size_t dash = name.find('-');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.size() < 10 &&
               part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !digits(name.substr(0, dash)) ||
        !digits(name.substr(dash + 1))) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
}

WriteResult ReplaceFile(std::string_view path, std::span<const std::string_view> pieces,
                        std::optional<FileIdentity> *leadsTo, const BeforeNaming &beforeNaming) {
    try {
        return Replace(path, pieces, leadsTo, beforeNaming);
    } catch (const std::bad_alloc &) {
        return WriteFailed{"out of memory"}; // short enough to need no memory of its own
    }
}

std::variant<Created, WriteFailed> CreateNewFile(int folder, const std::string &name,
                                                 std::initializer_list<std::string_view> pieces,
                                                 mode_t mode, bool onlyThatName) {
    const auto nameFor = [&name, onlyThatName](int attempt) {
        return attempt == 0 || onlyThatName ? name : name + "-" + std::to_string(attempt + 1);
    };
    NewFile fresh(folder);
    if (!fresh.Open(mode, nameFor)) {
        return Failure("cannot create it", errno);
    }
    for (const std::string_view piece : pieces) {
        if (!WriteAll(fresh.get(), piece)) {
            return GiveUp(fresh, Failure("cannot write it", errno));
        }
    }
    if (::fsync(fresh.get()) != 0) {
        return GiveUp(fresh, Failure("cannot write it", errno));
    }
    if (!fresh.Name(nameFor)) {
        return GiveUp(fresh, Failure("cannot name it", errno));
    }
    Created created{fresh.name(), fresh.Release()};
    fresh.Keep();
    ::fsync(folder);
    return created;
}

} // namespace tavrelpd
