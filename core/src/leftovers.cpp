/*
 * Clears the current folder of temporary files that a dead process left while replacing the data
 * file. The name gives the maker's process id, Abandoned checks the file and that process, and the
 * bytes are then compared with the data file and the earlier texts. Bytes found in neither go to
 * SaveRecoveryFile first, and a file that could not be saved stays in place but is still reported.
 */
#include "tavrelpd/leftovers.h"

#include "read_file.h"
#include "replace_file.h"
#include "widen.h"

#include "tavrelpd/data_files.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

// A file of this user's, made by a process that has gone: no run is writing it any more.
bool Abandoned(const std::string &name, pid_t maker, struct stat &info) {
    // Only ESRCH proves the process gone: EPERM would mean that it runs under another user.
    return ::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::geteuid() && ::kill(maker, 0) != 0 && errno == ESRCH;
}

} // namespace

std::vector<Leftover> ClearLeftovers(const RecoveryPlaces &places, std::string_view dataFolder,
                                     std::string_view dataFile,
                                     const std::vector<Fingerprint> &earlierTexts) {
    std::vector<Leftover> cleared;
    std::error_code unreadable;
    for (const auto &entry : std::filesystem::directory_iterator(".", unreadable)) {
        const std::string name = entry.path().filename().string();
        const std::optional<pid_t> maker = MakerOfTemporaryName(name, kDataFileName);
        struct stat info {};
        if (!maker || !Abandoned(name, *maker, info)) {
            continue;
        }
        struct stat read {};
        const std::optional<std::string> content = ReadRegularFile<std::string>(name, &read);
        // The name may have come to mean another file since Abandoned looked, so device and inode
        // must match before these bytes count.
        if (!content || read.st_ino != info.st_ino || read.st_dev != info.st_dev) {
            continue;
        }
        Leftover leftover{name, std::monostate{}};
        if (*content != dataFile && std::find(earlierTexts.begin(), earlierTexts.end(),
                                              FingerprintOf(*content)) == earlierTexts.end()) {
            leftover.fate =
                Widen<decltype(leftover.fate)>(SaveRecoveryFile(places, dataFolder, *content));
        }
        if (!std::holds_alternative<NotSaved>(leftover.fate)) {
            ::unlink(name.c_str());
        }
        cleared.push_back(std::move(leftover));
    }
    return cleared;
}

} // namespace tavrelpd
