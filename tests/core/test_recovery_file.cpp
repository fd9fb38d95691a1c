#include "tavrelpd/recovery_file.h"

#include "child_process.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScratchDirectory;

const std::string kContent = "start-up content\r\n";

std::string PathSaved(const std::variant<Saved, NotSaved> &result) {
    const auto *saved = std::get_if<Saved>(&result);
    return saved != nullptr ? saved->path : "not saved: " + std::get<NotSaved>(result).reason;
}

mode_t ModeOf(const fs::path &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The file is the user's alone, whole, in a folder only the user may enter, named after the
// data file's folder, however long that folder's path; a second file beside it holds the path.
TEST(RecoveryFileTest, SavesTheContentPrivatelyWhateverTheFoldersPath) {
    ScratchDirectory scratch;
    const std::string longFolder = "/home/someone/" + std::string(200, 'd') + "/Tavrel";
    for (const std::string &dataFolder : {std::string("/home/someone/Tavrel"), longFolder}) {
        const RecoveryPlaces places{{(scratch.path() / "state/tavrelpd").string(), true}};
        const std::string path = PathSaved(SaveRecoveryFile(places, dataFolder, kContent));

        ASSERT_EQ(fs::path(path).parent_path(), scratch.path() / "state/tavrelpd") << path;
        EXPECT_EQ(ReadBytes(path), kContent);
        EXPECT_EQ(ModeOf(path), 0600U);
        EXPECT_EQ(ModeOf(scratch.path() / "state/tavrelpd"), 0700U);
        EXPECT_NE(fs::path(path).filename().string().find("tavrel.dat-Tavrel-"), std::string::npos);
        EXPECT_EQ(ReadBytes(path + ".folder"), dataFolder + "\n");
    }
}

// Folders of one name, and two saves within the same second, never share a file: each content
// stays whole in a file of its own.
TEST(RecoveryFileTest, NoSaveTakesTheFileOfAnother) {
    ScratchDirectory scratch;
    const RecoveryPlaces places{{(scratch.path() / "state/tavrelpd").string(), true}};
    const std::vector<std::pair<std::string, std::string>> saves = {
        {"/x/Tavrel", "first of x\r\n"},
        {"/y/Tavrel", "only of y\r\n"},
        {"/x/Tavrel", "second of x\r\n"}};
    std::set<std::string> paths;
    for (const auto &[folder, content] : saves) {
        paths.insert(PathSaved(SaveRecoveryFile(places, folder, content)));
    }
    ASSERT_EQ(paths.size(), 3U);
    std::multiset<std::string> contents;
    for (const std::string &path : paths) {
        contents.insert(ReadBytes(path));
    }
    EXPECT_EQ(contents,
              (std::multiset<std::string>{"first of x\r\n", "only of y\r\n", "second of x\r\n"}));
    // tavrel.dat-Tavrel-HASH-TIME: the hash tells the two folders of one name apart.
    const std::size_t hashAt = std::string("tavrel.dat-Tavrel-").size();
    std::set<std::string> hashes;
    for (const std::string &path : paths) {
        hashes.insert(fs::path(path).filename().string().substr(hashAt, 8));
    }
    EXPECT_EQ(hashes.size(), 2U) << "the folders' hashes";
}

// A folder of the program's own that someone left open to others is made private before use;
// one that is a link is never used, and the next place takes the content.
TEST(RecoveryFileTest, UsesOnlyPrivateFoldersOfItsOwn) {
    ScratchDirectory scratch;
    fs::create_directory("elsewhere");
    fs::create_directory("linked");
    fs::create_directory_symlink(scratch.path() / "elsewhere", "linked/tavrelpd");

    // Open to everyone, or only to its group to look into.
    for (const fs::perms mode : {fs::perms(0777), fs::perms(0750)}) {
        fs::create_directories("open/tavrelpd");
        fs::permissions("open/tavrelpd", mode);
        const RecoveryPlaces open{{(scratch.path() / "open/tavrelpd").string(), true}};
        EXPECT_NE(PathSaved(SaveRecoveryFile(open, "/Tavrel", kContent)).find("/open/tavrelpd/"),
                  std::string::npos);
        EXPECT_EQ(ModeOf("open/tavrelpd"), 0700U) << static_cast<int>(mode);
        fs::remove_all("open");
    }

    const RecoveryPlaces linked{{(scratch.path() / "linked/tavrelpd").string(), true},
                                {scratch.path().string(), false}};
    const std::string path = PathSaved(SaveRecoveryFile(linked, "/Tavrel", kContent));
    EXPECT_EQ(fs::path(path).parent_path(), scratch.path()) << path;
    EXPECT_TRUE(fs::is_empty("elsewhere"));
}

// Where the state folder cannot be made, the home folder takes the content as it is: the
// user's to share or not, so its permissions are left alone.
TEST(RecoveryFileTest, LeavesTheHomeFolderAsItIs) {
    ScratchDirectory scratch;
    fs::create_directory("home");
    fs::permissions("home", fs::perms(0755));
    testing::WriteBytes("home/.local", "a file, where a folder would be");
    const RecoveryPlaces places{{(scratch.path() / "home/.local/state/tavrelpd").string(), true},
                                {(scratch.path() / "home").string(), false}};
    const std::string path = PathSaved(SaveRecoveryFile(places, "/Tavrel", kContent));
    EXPECT_EQ(fs::path(path).parent_path(), scratch.path() / "home") << path;
    EXPECT_EQ(ReadBytes(path), kContent);
    EXPECT_EQ(ModeOf("home"), 0755U);
}

// A link planted where the file is to go is never followed: the file takes the next name.
TEST(RecoveryFileTest, NeverFollowsALinkAtItsName) {
    ScratchDirectory scratch;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A folder of its own for each attempt: an earlier attempt's names take nothing from it.
        const RecoveryPlaces places{
            {(scratch.path() / ("state-" + std::to_string(attempt))).string(), true}};
        const std::string first = PathSaved(SaveRecoveryFile(places, "/Tavrel", kContent));
        fs::remove(first);
        fs::create_symlink(scratch.path() / "planted", first);
        const std::string second = PathSaved(SaveRecoveryFile(places, "/Tavrel", kContent));
        if (second != first + "-2" && second.find(first) == std::string::npos) {
            continue; // the clock passed a second between the two, so the names differ anyway
        }
        EXPECT_EQ(second, first + "-2");
        EXPECT_TRUE(fs::is_symlink(first));
        EXPECT_FALSE(fs::exists(scratch.path() / "planted"));
        EXPECT_EQ(ReadBytes(second), kContent);
        return;
    }
    FAIL() << "the two saves never fell in one second";
}

// A full file system is an error, never a file reported saved; nothing is left of the attempt,
// and the next place takes the content.
TEST(RecoveryFileTest, FullFileSystemIsNotASave) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may mount a small file system";
    }
    ScratchDirectory scratch;
    fs::create_directory("small");
    if (::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "this system does not let the test mount a file system";
    }
    const std::string content(256 * 1024, 'c');
    const RecoveryPlaces places{{(scratch.path() / "small/tavrelpd").string(), true},
                                {scratch.path().string(), false}};
    const std::string path = PathSaved(SaveRecoveryFile(places, "/Tavrel", content));
    const std::vector<std::string> leftOnTheSmallOne =
        ScratchDirectory::NamesIn(scratch.path() / "small/tavrelpd");
    const auto notSaved = SaveRecoveryFile({places.front()}, "/Tavrel", content);
    ::umount("small");

    EXPECT_EQ(fs::path(path).parent_path(), scratch.path()) << path;
    EXPECT_EQ(ReadBytes(path), content);
    EXPECT_EQ(leftOnTheSmallOne, std::vector<std::string>{});
    ASSERT_TRUE(std::holds_alternative<NotSaved>(notSaved));
    EXPECT_NE(std::get<NotSaved>(notSaved).reason.find("No space left"), std::string::npos);
}

// Run as an ordinary user, the file is that user's, who can read it back.
TEST(RecoveryFileTest, TheUserWhoRanTheProgramCanReadItBack) {
    ScratchDirectory scratch;
    fs::permissions(scratch.path(), fs::perms::all);
    const std::string state = (scratch.path() / "state").string();
    EXPECT_TRUE(testing::RunInChild([&state] {
        if (!testing::DropPrivileges()) {
            return false;
        }
        const auto saved = SaveRecoveryFile({{state, true}}, "/Tavrel", kContent);
        const auto *file = std::get_if<Saved>(&saved);
        struct stat info {};
        return file != nullptr && ReadBytes(file->path) == kContent &&
               ::stat(file->path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
    }));
}

// The usual places, best first; the home folder comes from the password database when HOME is
// not set.
TEST(RecoveryFileTest, UsualPlacesFollowTheEnvironment) {
    struct Case {
        const char *stateHome;
        const char *home;
        std::vector<std::string> folders;
    };
    const std::vector<Case> cases = {
        {"/state", "/home/u", {"/state/tavrelpd", "/home/u/.local/state/tavrelpd", "/home/u"}},
        {nullptr, "/home/u", {"/home/u/.local/state/tavrelpd", "/home/u"}},
        {"relative", "/home/u", {"/home/u/.local/state/tavrelpd", "/home/u"}},
    };
    for (const Case &test : cases) {
        EXPECT_TRUE(testing::RunInChild([&test] {
            test.stateHome != nullptr ? ::setenv("XDG_STATE_HOME", test.stateHome, 1)
                                      : ::unsetenv("XDG_STATE_HOME");
            ::setenv("HOME", test.home, 1);
            std::vector<std::string> folders;
            for (const RecoveryPlace &place : UsualRecoveryPlaces()) {
                folders.push_back(place.folder);
            }
            return folders == test.folders;
        })) << test.home;
    }
    EXPECT_TRUE(testing::RunInChild([] {
        ::unsetenv("HOME");
        ::unsetenv("XDG_STATE_HOME");
        const RecoveryPlaces places = UsualRecoveryPlaces();
        return !places.empty() && places.back().folder.starts_with('/');
    }));
}

} // namespace
} // namespace tavrelpd
