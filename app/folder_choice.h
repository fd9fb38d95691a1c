#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tavrelpd {

// The folder a start works in, and the line that tells how it was found, where one must.
struct ChosenFolder {
    std::string folder;
    std::string told;
};

// The folder named, or the folder of one of Tavrel's three files named (as a file manager's Open
// With passes it); without a name, the current folder, unless it lacks Tavrel's data file and the
// folder last worked in, asked of `remembered` only then, has it, as when the program is started
// from the desktop's menu.
ChosenFolder FolderToWorkIn(const std::optional<std::string> &named,
                            const std::function<std::optional<std::string>()> &remembered);

// A folder as the user knows it best: relative to the current folder, it is said in full.
std::string AsWholePath(const std::string &folder);

// Why a folder could not be worked in, if it could not: the run there opens it first.
std::optional<std::string> WhyNotAFolderToWorkIn(const std::string &folder);

} // namespace tavrelpd
