/*
 * Walks a path one name at a time, holding the current folder open by descriptor, and gives back
 * the folder and the last name in it. Reach follows a link only after TrustedLink accepts it, by
 * putting the names of its target ahead of those still to come. OpenOldFile opens the last name
 * relative to that folder, whose descriptor has to stay open until then; OpenThroughTrustedWalk
 * joins the two steps for a reader.
 */
#include "trusted_walk.h"

#include "failure.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

// Whether a link may be followed: only one that the running user (or root) made, in a folder that
// the user (or root) owns and nobody else may write, so that nobody else could have put it there
// or swapped it since. A link of anyone else's could lead the write into any file the running
// user may write, a root-owned one for a program run as root.
bool TrustedLink(int folder, const struct stat &link) {
    // Asked of the descriptor, so the folder judged is the one the link was found in. A folder
    // that others may write, as /tmp usually is, fails here even for the user's own link.
    struct stat holder {};
    const auto ours = [](uid_t owner) { return owner == ::geteuid() || owner == 0; };
    return ::fstat(folder, &holder) == 0 && ours(link.st_uid) && ours(holder.st_uid) &&
           (holder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Empty names drop out: "/a//b/" gives "a" and "b", and "/" gives none. The leading slash is lost,
// so Reach tests for it itself.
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

// A link put in the folder's place after Reach looked at the name makes this open fail instead of
// being followed.
FileDescriptor OpenFolderAt(int folder, const char *name) {
    return FileDescriptor(::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

WriteFailed RefusedLink::Why() const {
    return {"'" + name +
            "' is a link that another user could have made or changed, so it is "
            "not followed"};
}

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
            // A last name that does not exist is still an answer, which OpenOldFile reports as
            // absent; a missing folder fails in the open below, and the next turn reports it.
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
        // Counted over the whole walk, so links that lead round in a circle end at the 41st.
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
        // With "f" left and a link to "x/y", left becomes f, y, x, and x is taken next from the
        // back. A relative target goes on from the link's own folder, which is still the open one.
        left.insert(left.end(), more.rbegin(), more.rend());
        if (target.starts_with('/')) {
            reached.folder = OpenFolderAt(AT_FDCWD, "/");
        }
        reached.throughALink = true;
    }
    return WriteFailed{"it has no name"};
}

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
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO took the name since the look
    // above.
    OldFile old{FileDescriptor(::openat(folder, name.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
                {}};
    if (!old.file) {
        return Failure("cannot open it", errno);
    }
    if (::fstat(old.file.get(), &old.info) != 0) {
        return Failure("cannot look at it", errno);
    }
    // Another file may have taken the name between the look and the open: a different inode number
    // is refused even if that file is a regular one.
    if (!S_ISREG(old.info.st_mode) || old.info.st_ino != seen.st_ino) {
        return notRegular;
    }
    return old;
}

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
    return OpenedFile{std::move(old.file), FileIdentity::Of(old.info)};
}

} // namespace tavrelpd
