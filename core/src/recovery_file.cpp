/*
 * Saves content outside the data folder, in the first of several places that will take it.
 * SaveRecoveryFile builds one file name, then tries the places in order: it opens the folder,
 * making it first where the place is marked as made, and has CreateNewFile write the content
 * there. A place that fails adds its reason to a joined message, which is returned only when no
 * place worked.
 */
#include "tavrelpd/recovery_file.h"

#include "new_file.h"

#include "tavrelpd/data_files.h"
#include "tavrelpd/file_descriptor.h"
#include "tavrelpd/fingerprint.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr std::size_t kShownNameLength = 40;

// A HOME that is unset or not absolute is passed over for the password database's entry for the
// effective user. An empty result means that neither gave a folder, and UsualRecoveryPlaces then
// adds no place under it.
std::string HomeFolder() {
    if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd *user = ::getpwuid(::geteuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

std::string Why(const std::string &folder, std::string_view what, int error) {
    return folder + ": " + std::string(what) + " (" + std::strerror(error) + ")";
}

// The user's home folder is used as it is: it is the user's to share or not.
std::variant<FileDescriptor, std::string> OpenOwnFolder(const std::string &path) {
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0) {
        return Why(path, "cannot open it", errno);
    }
    if (info.st_uid != ::geteuid()) {
        return path + ": it belongs to another user";
    }
    return folder;
}

// "tavrel.dat-" and the data folder's own name, in letters that any file name may hold and cut
// short, a hash of its whole path so that two folders of one name stay apart, and the time.
std::string RecoveryName(std::string_view dataFolder) {
    // Without a slash the whole string is the name. "/home/a/My Data" shows as "My_Data"; the cut
    // and the replacement go by bytes, so a two-byte UTF-8 letter becomes two underscores.
    const std::size_t slash = dataFolder.find_last_of('/');
    std::string shown;
    for (const char letter :
         dataFolder.substr(slash == std::string_view::npos ? 0 : slash + 1, kShownNameLength)) {
        const bool plain = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z') ||
                           (letter >= '0' && letter <= '9') || letter == '.' || letter == '_' ||
                           letter == '-';
        shown.push_back(plain ? letter : '_');
    }
    // Eight hex digits, the low 32 bits of the hash, and the closing null.
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08x",
                  static_cast<unsigned>(FingerprintOf(dataFolder).hash & 0xffffffffU));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char time[32];
    std::strftime(time, sizeof time, "%Y%m%d-%H%M%S", &local);
    return std::string(kDataFileName) + "-" + shown + "-" + hash + "-" + time;
}

} // namespace

std::variant<FileDescriptor, std::string> OpenPrivateFolder(const std::string &path) {
    // Makes the parents from the top down: for "/a/b/c", "/a" and then "/a/b". The search starts
    // at 1 to skip the root's slash. Results are ignored, since most parents usually exist
    // already; one that is really missing makes the last mkdir below fail.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), kPrivateFolder);
    }
    if (::mkdir(path.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
        return Why(path, "cannot make it", errno);
    }
    // O_NOFOLLOW refuses a link at the last part of the path only; links among the parents are
    // still followed. The owner and mode are then checked and changed through this descriptor, so
    // they concern the very folder that is returned, even if the path is renamed meanwhile.
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0) {
        return Why(path, "cannot open it", errno);
    }
    if (info.st_uid != ::geteuid()) {
        return path + ": it belongs to another user";
    }
    // A folder that was there before may be open to group or others: 0755 has bits in 077 and is
    // narrowed to 0700.
    if ((info.st_mode & 077) != 0 && ::fchmod(folder.get(), kPrivateFolder) != 0) {
        return Why(path, "cannot make it private", errno);
    }
    return folder;
}

// The order is the order of preference. The home folder itself comes last and is not marked as
// made, so its mode is left alone.
RecoveryPlaces UsualRecoveryPlaces() {
    RecoveryPlaces places;
    if (const char *state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        places.push_back({std::string(state) + "/tavrelpd", true});
    }
    if (const std::string home = HomeFolder(); !home.empty()) {
        places.push_back({home + "/.local/state/tavrelpd", true});
        places.push_back({home, false});
    }
    return places;
}

std::variant<Saved, NotSaved> SaveRecoveryFile(const RecoveryPlaces &places,
                                               std::string_view dataFolder,
                                               std::string_view content) {
    NotSaved notSaved;
    const std::string name = RecoveryName(dataFolder);
    for (const RecoveryPlace &place : places) {
        auto opened = place.made ? OpenPrivateFolder(place.folder) : OpenOwnFolder(place.folder);
        if (const auto *why = std::get_if<std::string>(&opened)) {
            notSaved.reason += (notSaved.reason.empty() ? "" : "; ") + *why;
            continue;
        }
        // The descriptor stays owned by `opened`, which keeps this number valid until the end of
        // the loop's turn.
        const int folder = std::get<FileDescriptor>(opened).get();
        auto created = CreateNewFile(folder, name, {content}, kPrivateFile);
        if (const auto *failed = std::get_if<WriteFailed>(&created)) {
            notSaved.reason += (notSaved.reason.empty() ? "" : "; ") + place.folder + "/" + name +
                               ": " + failed->reason;
            continue;
        }
        // The name may differ from the one asked for: a second save within the same second gets
        // "-2" at its end, and the note beside it must follow that name.
        const std::string taken = std::get<Created>(created).name;
        // Only a help for the user who finds the file later: the content is safe without it.
        CreateNewFile(folder, taken + ".folder", {dataFolder, "\n"}, kPrivateFile);
        return Saved{place.folder + "/" + taken};
    }
    if (places.empty()) {
        notSaved.reason = "there is no home folder to save it in";
    }
    return notSaved;
}

} // namespace tavrelpd
