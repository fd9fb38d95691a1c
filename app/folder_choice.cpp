#include "folder_choice.h"

#include "run_place.h"
#include "tell.h"

#include "tavrelpd/data_files.h"
#include "tavrelpd/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

namespace tavrelpd {
namespace {

bool IsARegularFile(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool HoldsADataFile(const std::string &folder) {
    return IsARegularFile(folder + "/" + std::string(kDataFileName));
}

// One of Tavrel's three files names its folder.
std::string FolderOfAFile(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if ((name != kDataFileName && name != kTemplateFileName && name != kReadmeFileName) ||
        !IsARegularFile(path)) {
        return path;
    }
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

ChosenFolder FolderToWorkIn(const std::optional<std::string> &named, const PlacesToLook &places) {
    using How = ChosenFolder::How;
    if (named) {
        return {FolderOfAFile(*named), How::Named, {}};
    }
    if (HoldsADataFile(".")) {
        return {".", How::Here, {}};
    }
    const std::string missing =
        "'" + std::string(kDataFileName) + "' is missing in " + Quoted(WholePath());
    if (const std::optional<std::string> last = places.remembered();
        last && HoldsADataFile(*last)) {
        return {*last, How::Remembered,
                missing + "; working in " + Quoted(*last) + ", the folder last worked in"};
    }
    const std::vector<std::string> inWine = places.inWine();
    if (inWine.size() == 1) {
        return {inWine.front(), How::FoundInWine,
                missing + "; working in " + Quoted(inWine.front()) +
                    ", Tavrel's folder found in a Wine prefix"};
    }
    if (inWine.empty()) {
        return {".", How::Here, {}};
    }
    std::string all;
    for (const std::string &folder : inWine) {
        all += (all.empty() ? "" : ", ") + Quoted(folder);
    }
    return {".", How::SeveralInWine,
            missing + "; Tavrel's folders found in Wine prefixes: " + all +
                "; choose one in the window (the box's menu, or Ctrl+O)"};
}

namespace {

constexpr int kFoldersDeep = 4; // below drive_c: Program Files/Tavrel, users/NAME/Desktop/Tavrel
constexpr int kLookAtMost = 20000;
constexpr auto kLookForAtMost = std::chrono::milliseconds(100);

// What a look through the prefixes may still spend.
struct Budget {
    int entries = kLookAtMost;
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + kLookForAtMost;
    bool Spend() { return --entries >= 0 && std::chrono::steady_clock::now() < until; }
};

FileDescriptor OpenFolderHere(int folder, const char *name) {
    return FileDescriptor(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool HoldsTavrelsFiles(int folder) {
    for (const std::string_view name : {kDataFileName, kTemplateFileName, kReadmeFileName}) {
        struct stat info {};
        if (::fstatat(folder, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            return false;
        }
    }
    return true;
}

// The folders of `folder` (never a link to one), by name.
std::vector<std::string> FoldersIn(int folder, Budget &budget) {
    std::vector<std::string> names;
    DIR *listing = ::fdopendir(::dup(folder));
    if (listing == nullptr) {
        return names;
    }
    while (const dirent *entry = ::readdir(listing)) {
        if (!budget.Spend()) {
            break;
        }
        const std::string name = entry->d_name;
        struct stat info {};
        if (name != "." && name != ".." &&
            (entry->d_type == DT_DIR ||
             (entry->d_type == DT_UNKNOWN &&
              ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
              S_ISDIR(info.st_mode)))) {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

void LookIn(int folder, const std::string &path, int deeper, Budget &budget,
            std::vector<std::pair<std::string, std::pair<dev_t, ino_t>>> &found) {
    if (HoldsTavrelsFiles(folder)) {
        struct stat info {};
        ::fstat(folder, &info);
        found.push_back({path, {info.st_dev, info.st_ino}});
    }
    if (deeper == 0) {
        return;
    }
    for (const std::string &name : FoldersIn(folder, budget)) {
        // Wine's own system folder holds thousands of them, and never Tavrel.
        if (deeper == kFoldersDeep && ::strcasecmp(name.c_str(), "windows") == 0) {
            continue;
        }
        if (const FileDescriptor inner = OpenFolderHere(folder, name.c_str()); inner) {
            LookIn(inner.get(), path + "/" + name, deeper - 1, budget, found);
        }
    }
}

// The prefixes where Wine and the programs that manage it keep theirs.
std::vector<std::string> WinePrefixes(const std::string &home,
                                      const std::optional<std::string> &winePrefix) {
    std::vector<std::string> prefixes;
    if (winePrefix && !winePrefix->empty()) {
        prefixes.push_back(*winePrefix);
    }
    prefixes.push_back(home + "/.wine");
    for (const char *holder : {"/.local/share/wineprefixes", "/.local/share/bottles/bottles",
                               "/.var/app/com.usebottles.bottles/data/bottles/bottles", "/Games",
                               "/.PlayOnLinux/wineprefix", "/.cxoffice"}) {
        std::error_code unreadable;
        std::vector<std::string> each;
        for (const auto &entry : std::filesystem::directory_iterator(home + holder, unreadable)) {
            each.push_back(entry.path().string());
        }
        std::sort(each.begin(), each.end());
        prefixes.insert(prefixes.end(), each.begin(), each.end());
    }
    return prefixes;
}

} // namespace

std::vector<std::string> TavrelFoldersInWine(const std::string &home,
                                             const std::optional<std::string> &winePrefix) {
    Budget budget;
    std::vector<std::pair<std::string, std::pair<dev_t, ino_t>>> found;
    for (const std::string &prefix : WinePrefixes(home, winePrefix)) {
        const FileDescriptor opened(::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const FileDescriptor driveC =
            opened ? OpenFolderHere(opened.get(), "drive_c") : FileDescriptor();
        if (driveC) {
            LookIn(driveC.get(), prefix + "/drive_c", kFoldersDeep, budget, found);
        }
    }
    // A prefix met twice ($WINEPREFIX is ~/.wine, say) gives its folders once.
    std::vector<std::string> folders;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const auto &[path, identity] : found) {
        if (seen.insert(identity).second) {
            folders.push_back(path);
        }
    }
    return folders;
}

std::vector<std::string> TavrelFoldersInWine() {
    const char *home = std::getenv("HOME");
    const char *prefix = std::getenv("WINEPREFIX");
    if (home == nullptr || home[0] != '/') {
        return {};
    }
    return TavrelFoldersInWine(home, prefix != nullptr ? std::optional<std::string>(prefix)
                                                       : std::nullopt);
}

std::string AsWholePath(const std::string &folder) {
    if (folder.starts_with('/')) {
        return folder;
    }
    return folder == "." ? WholePath() : WholePath() + "/" + folder;
}

std::optional<std::string> WhyNotAFolderToWorkIn(const std::string &folder) {
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) {
        return std::string(std::strerror(errno));
    }
    if (!HoldsADataFile(folder)) {
        return "it holds no " + std::string(kDataFileName);
    }
    return std::nullopt;
}

} // namespace tavrelpd
