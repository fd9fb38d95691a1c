// Which folder a start works in: the one named, the folder of one of Tavrel's files named, the
// current one, or the one last worked in, as a start from the desktop's menu needs it.

#include "folder_choice.h"

#include "program_folder.h"

#include <gtest/gtest.h>

namespace tavrelpd {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

const auto kNothingRemembered = [] { return std::optional<std::string>(); };

struct NamedCase {
    std::string named;
    std::string folder;
};

TEST(FolderChoiceTest, ANameIsTheFolderOrTheFolderOfOneOfTavrelsFiles) {
    ScratchDirectory scratch;
    fs::create_directories("Tavrel/tavrel.dat"); // a folder that only looks like the file
    fs::current_path("Tavrel");
    fs::remove("tavrel.dat");
    testing::WriteProgramFolder();
    testing::WriteBytes("notes.txt", "x");
    fs::current_path("..");
    fs::create_directories("Other/tavrel.dat");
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
        const ChosenFolder chosen = FolderToWorkIn(row.named, [] {
            ADD_FAILURE() << "a named folder needs nothing remembered";
            return std::optional<std::string>();
        });
        EXPECT_EQ(chosen.folder, row.folder) << row.named;
        EXPECT_EQ(chosen.told, "") << row.named;
    }
    fs::current_path("Tavrel");
    EXPECT_EQ(FolderToWorkIn("tavrel.dat", kNothingRemembered).folder, ".");
}

TEST(FolderChoiceTest, WithoutANameTheCurrentFolderOrTheOneLastWorkedIn) {
    ScratchDirectory scratch;
    fs::create_directories("Tavrel");
    fs::create_directories("Elsewhere");
    const std::string tavrel = (scratch.path() / "Tavrel").string();
    fs::current_path("Tavrel");
    testing::WriteProgramFolder();

    // The current folder holds the data file: nothing else is asked.
    const ChosenFolder here = FolderToWorkIn(std::nullopt, [] {
        ADD_FAILURE() << "the remembered folder is read only where it is needed";
        return std::optional<std::string>();
    });
    EXPECT_EQ(here.folder, ".");
    EXPECT_EQ(here.told, "");

    fs::current_path(scratch.path() / "Elsewhere");
    const ChosenFolder remembered =
        FolderToWorkIn(std::nullopt, [&] { return std::optional<std::string>(tavrel); });
    EXPECT_EQ(remembered.folder, tavrel);
    EXPECT_NE(remembered.told.find("working in '" + tavrel + "', the folder last worked in"),
              std::string::npos)
        << remembered.told;

    EXPECT_EQ(FolderToWorkIn(std::nullopt, kNothingRemembered).folder, ".");
    fs::remove(scratch.path() / "Tavrel/tavrel.dat");
    const ChosenFolder gone =
        FolderToWorkIn(std::nullopt, [&] { return std::optional<std::string>(tavrel); });
    EXPECT_EQ(gone.folder, ".");
    EXPECT_EQ(gone.told, "");
}

} // namespace
} // namespace tavrelpd
