#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrelpd {

// The folder a start works in, how it was found, and the line that tells so, where one must.
struct ChosenFolder {
    enum class How { Named, Here, Remembered, FoundInWine, SeveralInWine };
    std::string folder;
    How how = How::Here;
    std::string told;
};

// Where a start without a folder looks for Tavrel's, each asked only where the one before found
// nothing: the folder last worked in, and Tavrel's folders in Wine prefixes.
struct PlacesToLook {
    std::function<std::optional<std::string>()> remembered;
    std::function<std::vector<std::string>()> inWine;
};

// The folder named, or the folder of one of Tavrel's three files named (as a file manager's Open
// With passes it); without a name, the current folder, unless it lacks Tavrel's data file and the
// folder last worked in has it, as when the program is started from the desktop's menu; or else
// the one folder of Tavrel's found in a Wine prefix. Where several are found, the current folder,
// and the line names them.
ChosenFolder FolderToWorkIn(const std::optional<std::string> &named, const PlacesToLook &places);

// Tavrel's folders, each holding all three of its files, found in the Wine prefixes of a user
// whose home folder is `home`: `winePrefix` if given, ~/.wine, and those of wineprefixes, Bottles,
// Lutris, PlayOnLinux and CrossOver. Only under each prefix's drive_c, a few folders deep, never
// through a link (Wine links the user's own folders into every prefix), and for a bounded time.
std::vector<std::string> TavrelFoldersInWine(const std::string &home,
                                             const std::optional<std::string> &winePrefix);
// The same for this user: $HOME and $WINEPREFIX.
std::vector<std::string> TavrelFoldersInWine();

// A folder as the user knows it best: relative to the current folder, it is said in full.
std::string AsWholePath(const std::string &folder);

// Why a folder chosen in the window is not to be worked in, if it is not: one that cannot be
// opened, or that holds no data file, is refused before the run here ends for it.
std::optional<std::string> WhyNotAFolderToWorkIn(const std::string &folder);

} // namespace tavrelpd
