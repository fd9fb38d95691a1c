#include "replace_file.h"

#include "failure.h"
#include "new_file.h"
#include "trusted_walk.h"

#include "tavrelpd/write_record.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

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
        if (std::strcmp(name, "security.capability") == 0 ||
            std::strcmp(name, kMarkAttribute) == 0) {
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

// A file system without user attributes (or without room for one more) takes no mark.
bool Marked(int fresh, const FileIdentity &made, const MarkOf &markOf) {
    const std::optional<std::string> mark = markOf ? markOf(made) : std::nullopt;
    return mark && ::fsetxattr(fresh, kMarkAttribute, mark->data(), mark->size(), 0) == 0;
}

// The old file's last name went with the rename, so the file system frees it as it is closed:
// for a small file that took longer than all the replacement's other calls but its syncs, and it
// grows with the file. A thread of its own closes it, off the caller's way; where none can be
// started, it is closed here.
void CloseOffTheWay(FileDescriptor file) {
    try {
        std::thread([file = std::move(file)]() mutable { file.Close(); }).detach();
    } catch (const std::system_error &) {
        // closed here, as the thread's work goes
    } catch (const std::bad_alloc &) {
        // the same
    }
}

WriteResult Replace(std::string_view path, std::span<const std::string_view> pieces,
                    const std::optional<FileIdentity> &mustLeadTo, const BeforeNaming &beforeNaming,
                    const MarkOf &markOf) {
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
    auto *old = std::get_if<OldFile>(&opened);
    // A link may lead elsewhere than it did when the run began; only the file that the run found,
    // or has since written, is replaced through it.
    if (old != nullptr && mustLeadTo && std::get<Reached>(reached).throughALink &&
        *mustLeadTo != FileIdentity::Of(old->info)) {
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
    if (::fstat(fresh.get(), &made) != 0) {
        return GiveUp(fresh, Failure("cannot write the new file to disk", errno));
    }
    const bool marked = Marked(fresh.get(), FileIdentity::Of(made), markOf);
    // Durable before it may take the old file's place, so a crash leaves one or the other whole;
    // its mark with it.
    if (::fsync(fresh.get()) != 0) {
        return GiveUp(fresh, Failure("cannot write the new file to disk", errno));
    }
    if (beforeNaming) {
        if (std::optional<WriteFailed> refused = beforeNaming(FileIdentity::Of(made), marked)) {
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
    // The rename has made the new file the real one, so a folder that cannot be synced does not
    // undo the replacement; there is nothing left to report.
    ::fsync(folder.get());
    if (old != nullptr) {
        CloseOffTheWay(std::move(old->file));
    }
    return Written{};
}

} // namespace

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
                        const std::optional<FileIdentity> &mustLeadTo,
                        const BeforeNaming &beforeNaming, const MarkOf &markOf) {
    try {
        return Replace(path, pieces, mustLeadTo, beforeNaming, markOf);
    } catch (const std::bad_alloc &) {
        return WriteFailed{"out of memory"}; // short enough to need no memory of its own
    }
}

} // namespace tavrelpd
