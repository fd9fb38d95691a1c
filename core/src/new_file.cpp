/*
 * Puts bytes into a new file whose name, where the file system allows, appears only once the
 * content is on disk. CreateNewFile takes a NewFile through opening, writing, syncing and naming,
 * in that order, and a failure after opening goes through GiveUp, which takes back a name already
 * given.
 */
#include "new_file.h"

#include "failure.h"

namespace tavrelpd {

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

// The /proc entry is itself a link, hence AT_SYMLINK_FOLLOW. ENOENT, as where /proc is not
// mounted, leads to the second form, which names the descriptor directly. A taken name leaves
// EEXIST in errno, on which FirstFreeName goes on to the next.
bool NewFile::Link(const std::string &name) const {
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
           (errno == ENOENT &&
            ::linkat(file_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0);
}

WriteFailed GiveUp(NewFile &fresh, WriteFailed failure) {
    const std::string left = fresh.name();
    if (!fresh.Discard()) {
        failure.reason +=
            "; '" + left + "' is left beside it and could not be removed: " + std::strerror(errno);
    }
    return failure;
}

std::variant<Created, WriteFailed> CreateNewFile(int folder, const std::string &name,
                                                 std::initializer_list<std::string_view> pieces,
                                                 mode_t mode, bool onlyThatName) {
    const auto nameFor = [&name, onlyThatName](int attempt) {
        // For "a", attempts 0, 1 and 2 give "a", "a-2" and "a-3".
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
    // The name is copied before Keep() empties it; emptied, it stops the destructor from unlinking
    // the finished file.
    Created created{fresh.name(), fresh.Release()};
    fresh.Keep();
    ::fsync(folder);
    return created;
}

bool RemoveDurably(int folder, const std::string &name) {
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
        return false;
    }
    ::fsync(folder);
    return true;
}

} // namespace tavrelpd
