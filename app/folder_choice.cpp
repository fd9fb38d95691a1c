#include "folder_choice.h"

#include "run_place.h"
#include "tell.h"

#include "tavrelpd/data_files.h"
#include "tavrelpd/file_descriptor.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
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

ChosenFolder FolderToWorkIn(const std::optional<std::string> &named,
                            const std::function<std::optional<std::string>()> &remembered) {
    if (named) {
        return {FolderOfAFile(*named), {}};
    }
    if (HoldsADataFile(".")) {
        return {".", {}};
    }
    const std::optional<std::string> last = remembered();
    if (!last || !HoldsADataFile(*last)) {
        return {".", {}};
    }
    return {*last, "'" + std::string(kDataFileName) + "' is missing in " + Quoted(WholePath()) +
                       "; working in " + Quoted(*last) + ", the folder last worked in"};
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
    return std::nullopt;
}

} // namespace tavrelpd
