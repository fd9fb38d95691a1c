// Which folder a start works in: the one named, the folder of one of Tavrel's files named, the
// current one, the one last worked in, or Tavrel's folder in a Wine prefix, as a start from the
// desktop's menu needs it.

#include "folder_choice.h"

#include "program_folder.h"

#include <gtest/gtest.h>

namespace tavrelpd {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

const PlacesToLook kNowhere{[] { return std::optional<std::string>(); },
                            [] { return std::vector<std::string>(); }};

// Places to look that must not be looked at.
PlacesToLook Unasked() {
    return {[] {
                ADD_FAILURE() << "the remembered folder is read only where it is needed";
                return std::optional<std::string>();
            },
            [] {
                ADD_FAILURE() << "Wine's prefixes are looked through only where they are needed";
                return std::vector<std::string>();
            }};
}

struct NamedCase {
    std::string named;
    std::string folder;
};

TEST(FolderChoiceTest, ANameIsTheFolderOrTheFolderOfOneOfTavrelsFiles) {
    ScratchDirectory scratch;
    fs::create_directories("Tavrel");
    fs::current_path("Tavrel");
    testing::WriteProgramFolder();
    testing::WriteBytes("notes.txt", "x");
    fs::current_path("..");
    fs::create_directories("Other/tavrel.dat"); // a folder that only looks like the file
    for (const NamedCase &row : std::initializer_list<NamedCase>{
             {"Tavrel", "Tavrel"},
             {"Tavrel/tavrel.dat", "Tavrel"},
             {"Tavrel/TavrelPD.dat", "Tavrel"},
             {"Tavrel/TavrelPD.txt", "Tavrel"},
             {"Tavrel/notes.txt", "Tavrel/notes.txt"},
             {"Other/tavrel.dat", "Other/tavrel.dat"},
             {"Missing/tavrel.dat", "Missing/tavrel.dat"},
             {(scratch.path() / "Tavrel/tavrel.dat").string(),
              (scratch.path() / "Tavrel").string()},
         }) {
        const ChosenFolder chosen = FolderToWorkIn(row.named, Unasked());
        EXPECT_EQ(chosen.folder, row.folder) << row.named;
        EXPECT_EQ(chosen.told, "") << row.named;
    }
    fs::current_path("Tavrel");
    EXPECT_EQ(FolderToWorkIn("tavrel.dat", kNowhere).folder, ".");
}

TEST(FolderChoiceTest, WithoutANameTheCurrentFolderTheOneLastWorkedInOrTheOneInWine) {
    ScratchDirectory scratch;
    fs::create_directories("Tavrel");
    fs::create_directories("Elsewhere");
    const std::string tavrel = (scratch.path() / "Tavrel").string();
    fs::current_path("Tavrel");
    testing::WriteProgramFolder();

    // The current folder holds the data file: nothing else is asked.
    const ChosenFolder here = FolderToWorkIn(std::nullopt, Unasked());
    EXPECT_EQ(here.folder, ".");
    EXPECT_EQ(here.told, "");

    fs::current_path(scratch.path() / "Elsewhere");
    const PlacesToLook rememberingIt{[&] { return std::optional<std::string>(tavrel); },
                                     Unasked().inWine};
    const ChosenFolder remembered = FolderToWorkIn(std::nullopt, rememberingIt);
    EXPECT_EQ(remembered.folder, tavrel);
    EXPECT_NE(remembered.told.find("working in '" + tavrel + "', the folder last worked in"),
              std::string::npos)
        << remembered.told;

    EXPECT_EQ(FolderToWorkIn(std::nullopt, kNowhere).folder, ".");
    fs::remove(scratch.path() / "Tavrel/tavrel.dat");
    const ChosenFolder gone =
        FolderToWorkIn(std::nullopt, {rememberingIt.remembered, kNowhere.inWine});
    EXPECT_EQ(gone.folder, ".");
    EXPECT_EQ(gone.told, "");

    // Nothing remembered that holds the files: the one folder found in Wine, or none of several.
    const auto inWine = [](std::vector<std::string> folders) {
        return PlacesToLook{kNowhere.remembered, [folders] { return folders; }};
    };
    const ChosenFolder one = FolderToWorkIn(std::nullopt, inWine({"/wine/Tavrel"}));
    EXPECT_EQ(one.folder, "/wine/Tavrel");
    EXPECT_NE(one.told.find("found in a Wine prefix"), std::string::npos) << one.told;
    const ChosenFolder several =
        FolderToWorkIn(std::nullopt, inWine({"/wine/one/Tavrel", "/wine/two/Tavrel"}));
    EXPECT_EQ(several.folder, ".");
    EXPECT_NE(several.told.find("'/wine/one/Tavrel', '/wine/two/Tavrel'"), std::string::npos)
        << several.told;
}

// A home folder with Wine prefixes as Wine, Bottles, Lutris, PlayOnLinux and CrossOver make them.
class WinePrefixTest : public ::testing::Test {
protected:
    // Tavrel's three files in `folder` below the home folder.
    void TavrelIn(const fs::path &folder) {
        fs::create_directories(home_ / folder);
        const fs::path previous = fs::current_path();
        fs::current_path(home_ / folder);
        testing::WriteProgramFolder();
        fs::current_path(previous);
    }
    std::string In(const fs::path &folder) const { return (home_ / folder).string(); }

    ScratchDirectory scratch_;
    fs::path home_ = scratch_.path() / "home";
};

TEST_F(WinePrefixTest, FindsTavrelInEveryKindOfPrefix) {
    const std::vector<std::string> folders = {
        ".wine/drive_c/Program Files/Tavrel",
        ".wine/drive_c/users/me/Desktop/Tavrel",
        ".local/share/wineprefixes/tavrel/drive_c/Tavrel",
        ".local/share/bottles/bottles/Tools/drive_c/Program Files (x86)/Tavrel",
        ".var/app/com.usebottles.bottles/data/bottles/bottles/Flat/drive_c/Tavrel",
        "Games/tavrel/drive_c/Program Files/Tavrel",
        ".PlayOnLinux/wineprefix/Tavrel/drive_c/Program Files/Tavrel",
        ".cxoffice/Tavrel/drive_c/Program Files/Tavrel",
    };
    for (const std::string &folder : folders) {
        TavrelIn(folder);
    }
    TavrelIn("prefix/drive_c/Program Files/Tavrel");

    std::vector<std::string> expected{In("prefix/drive_c/Program Files/Tavrel")};
    for (const std::string &folder : folders) {
        expected.push_back(In(folder));
    }
    EXPECT_EQ(TavrelFoldersInWine(home_.string(), In("prefix")), expected);
    // The same prefix named twice gives its folders once.
    EXPECT_EQ(TavrelFoldersInWine(home_.string(), In(".wine")).size(), folders.size());
}

// Only under drive_c, not too deep, not in Wine's own system folder, never through a link (Wine
// links the user's own folders into every prefix), and only where all three files are.
TEST_F(WinePrefixTest, LooksOnlyWhereWineKeepsPrograms) {
    TavrelIn("outside/Tavrel");
    TavrelIn(".wine/Tavrel");
    TavrelIn(".wine/drive_c/windows/Tavrel");
    TavrelIn(".wine/drive_c/a/b/c/d/Tavrel");
    TavrelIn(".wine/drive_c/Program Files/Half");
    fs::remove(home_ / ".wine/drive_c/Program Files/Half/TavrelPD.txt");
    fs::create_directories(home_ / ".wine/drive_c/users/me");
    fs::create_directory_symlink(home_ / "outside", home_ / ".wine/drive_c/users/me/Desktop");
    fs::create_directory_symlink(home_ / "outside/Tavrel", home_ / ".wine/drive_c/Tavrel");
    fs::create_directories(home_ / "Games");
    fs::create_directory_symlink(home_ / "outside", home_ / "Games/linked");

    EXPECT_EQ(TavrelFoldersInWine(home_.string(), std::nullopt), std::vector<std::string>{});
    TavrelIn(".wine/drive_c/a/b/c/Tavrel");
    EXPECT_EQ(TavrelFoldersInWine(home_.string(), std::nullopt),
              std::vector<std::string>{In(".wine/drive_c/a/b/c/Tavrel")});
}

} // namespace
} // namespace tavrelpd
