#include "tavrelpd/data_files.h"
#include "tavrelpd/file_descriptor.h"
#include "tavrelpd/write_record.h"

#include "child_process.h"
#include "named_case.h"
#include "outcome_printers.h"
#include "program_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

// What a test has done just before the next read of a file, once.
std::function<void()> beforeRead;

extern "C" ssize_t __real_read(int fd, void *bytes, size_t size);
extern "C" ssize_t __wrap_read(int fd, void *bytes, size_t size) {
    if (beforeRead) {
        std::exchange(beforeRead, nullptr)();
    }
    return __real_read(fd, bytes, size);
}

namespace tavrelpd {
namespace {

namespace fs = std::filesystem;
using testing::AllByteValues;
using testing::ReadBytes;
using testing::ScratchDirectory;
using testing::WriteBytes;

const std::string kData = "Tavrel data\r\nline two\r\n";
const std::string kTemplate = "head\r\n?\?//TavrelPD//?\?\r\ntail\r\n";
const std::string kReadme = "About this program\r\n";

// What stands where a file is expected.
enum class Kind {
    Missing,
    Directory,
    NamedPipe,
    Socket,
    LinkToADevice,
    LinkToAnEndlessDevice,
    LinkToADirectory,
    LinkLoop,
};

// Makes `name` a thing of that kind, in the scratch folder only. False when this system will
// not let the test make one.
bool Make(const fs::path &name, Kind kind) {
    std::error_code ignored;
    fs::remove(name, ignored);
    switch (kind) {
    case Kind::Missing:
        return true;
    case Kind::Directory:
        return fs::create_directory(name);
    case Kind::NamedPipe:
        return ::mkfifo(name.c_str(), 0666) == 0;
    case Kind::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        name.string().copy(address.sun_path, sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound =
            ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    case Kind::LinkToADevice:
        // A null device of the test's own, so that nothing outside the scratch folder is at risk.
        if (::mknod("device", S_IFCHR | 0666, makedev(1, 3)) != 0) {
            return false;
        }
        fs::create_symlink("device", name);
        return true;
    case Kind::LinkToAnEndlessDevice:
        fs::create_symlink("/dev/zero", name);
        return true;
    case Kind::LinkToADirectory:
        fs::create_directory("elsewhere");
        fs::create_symlink("elsewhere", name);
        return true;
    case Kind::LinkLoop:
        fs::create_symlink(name.filename().string() + ".other", name);
        fs::create_symlink(name.filename(), name.string() + ".other");
        return true;
    }
    return false;
}

TEST(LoadDataFilesTest, ReadsAllThreeFiles) {
    ScratchDirectory scratch;
    testing::WriteProgramFolder(kData, kTemplate, kReadme);
    AppState state;
    std::string readme;

    EXPECT_TRUE(std::holds_alternative<Loaded>(LoadDataFiles(state, readme)));
    EXPECT_EQ(state.txtTavrel(), kData);
    EXPECT_EQ(state.txtTavrelPD, kTemplate);
    EXPECT_EQ(readme, kReadme);
    EXPECT_EQ(state.txtData, kData);
    EXPECT_EQ(state.txtOldDscrptn, "?\?//TavrelPD//?\?");
}

struct ReadCase : testing::NamedRow {
    std::size_t size;
    std::size_t growsBy; // appended after the file's size is seen, before it is read
};

class ReadDataFileTest : public ::testing::TestWithParam<ReadCase> {};

// Bytes that differ from their neighbours, so that a piece read into the wrong place shows.
std::string Numbered(std::size_t size, std::size_t from = 0) {
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size; ++at) {
        bytes[at] = static_cast<char>((from + at) % 251);
    }
    return bytes;
}

// The data file is read whole, whatever its size, and also where the converter adds to it while
// the program reads it.
TEST_P(ReadDataFileTest, ReadsEveryByteOnce) {
    ScratchDirectory scratch;
    const std::string found = Numbered(GetParam().size);
    const std::string added = Numbered(GetParam().growsBy, GetParam().size);
    testing::WriteProgramFolder(found, kTemplate, kReadme);
    beforeRead = [&added] {
        std::ofstream("tavrel.dat", std::ios::binary | std::ios::app) << added;
    };
    AppState state;
    std::string readme;

    EXPECT_TRUE(std::holds_alternative<Loaded>(LoadDataFiles(state, readme)));
    beforeRead = nullptr;
    EXPECT_TRUE(state.writes.startUp == found + added);
    EXPECT_EQ(state.writes.startUp.size(), found.size() + added.size());
}

constexpr std::size_t kLargeText = std::size_t{2} << 20;

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReadDataFileTest,
    ::testing::Values(ReadCase{{"Empty"}, 0, 0}, ReadCase{{"Small"}, 23, 0},
                      ReadCase{{"BelowLarge"}, kLargeText - 2, 0},
                      ReadCase{{"Large"}, kLargeText, 0}, ReadCase{{"EmptyThatGrows"}, 0, 70000},
                      ReadCase{{"SmallThatGrows"}, 1000, 5000},
                      ReadCase{{"LargeThatGrows"}, kLargeText + 5, kLargeText + 7}),
    testing::kRowName);

struct LoadFailureCase : testing::NamedRow {
    std::string broken; // the file that is not a readable regular file
    Kind kind;
};

class LoadFailureTest : public ::testing::TestWithParam<LoadFailureCase> {};

// The load stops at the first file that cannot be read: what came before stays, nothing after it
// is read, and txtData stays empty. Only a regular file counts; anything else fails at once,
// without hanging on a pipe or reading a device for ever.
TEST_P(LoadFailureTest, StopsAtTheFirstUnreadableFile) {
    const LoadFailureCase &test = GetParam();
    ScratchDirectory scratch;
    testing::WriteProgramFolder(kData, kTemplate, kReadme);
    if (!Make(test.broken, test.kind)) {
        GTEST_SKIP() << "this system does not let the test make that kind of file";
    }
    AppState state;
    std::string readme;

    EXPECT_EQ(LoadDataFiles(state, readme), LoadResult(LoadFailure{test.broken, {}}));
    EXPECT_EQ(state.strNoFile, test.broken);
    EXPECT_EQ(state.txtTavrel(), test.broken == "tavrel.dat" ? "" : kData);
    EXPECT_EQ(state.txtTavrelPD, test.broken == "TavrelPD.txt" ? kTemplate : "");
    EXPECT_EQ(readme, "");
    EXPECT_EQ(state.txtData, "");
    EXPECT_EQ(state.txtOldDscrptn, "?\?//TavrelPD//?\?");
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, LoadFailureTest,
    ::testing::Values(
        LoadFailureCase{{"DataMissing"}, "tavrel.dat", Kind::Missing},
        LoadFailureCase{{"DataIsADirectory"}, "tavrel.dat", Kind::Directory},
        LoadFailureCase{{"DataIsANamedPipe"}, "tavrel.dat", Kind::NamedPipe},
        LoadFailureCase{
            {"DataIsALinkToAnEndlessDevice"}, "tavrel.dat", Kind::LinkToAnEndlessDevice},
        LoadFailureCase{{"TemplateMissing"}, "TavrelPD.dat", Kind::Missing},
        LoadFailureCase{{"TemplateIsALinkToADevice"}, "TavrelPD.dat", Kind::LinkToADevice},
        LoadFailureCase{{"TemplateIsASocket"}, "TavrelPD.dat", Kind::Socket},
        LoadFailureCase{{"ReadmeMissing"}, "TavrelPD.txt", Kind::Missing},
        LoadFailureCase{{"ReadmeIsADirectory"}, "TavrelPD.txt", Kind::Directory},
        LoadFailureCase{{"ReadmeIsANamedPipe"}, "TavrelPD.txt", Kind::NamedPipe},
        LoadFailureCase{{"ReadmeIsALinkToADirectory"}, "TavrelPD.txt", Kind::LinkToADirectory}),
    testing::kRowName);

TEST(TextLessLineEndTest, DropsOnlyTheFinalLineEnd) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ab\r\n", "ab"}, {"ab\n", "ab"}, {"ab\r", "ab"}, {"ab", "ab"},
        {"", ""},         {"a", "a"},     {"\r\n", ""},   {"a\n\r", "a"},
        {"a\n\n", "a"},   {"a\r\r", "a"}, {"\n", ""},     {"a\r\n\r\n", "a\r\n"},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(TextLessLineEnd(text), expected) << "text of " << text.size() << " bytes";
    }
}

TEST(WriteDataFileTest, CreatesAMissingFileAndWritesBytesExactly) {
    ScratchDirectory scratch;
    EXPECT_TRUE(std::holds_alternative<Written>(WriteDataFile("new\n")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "new\n");
}

// Files of this process's open that name a file gone from its folder.
int OpenFilesGone() {
    int gone = 0;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code unreadable;
        gone += fs::read_symlink(entry.path(), unreadable).string().ends_with(" (deleted)");
    }
    return gone;
}

// The file each write replaces is let go of once it is replaced, off the writer's way: none stays
// open, holding its blocks, after the writes.
TEST(WriteDataFileTest, LetsGoOfTheFilesItReplaces) {
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", std::string(3 << 20, 'o'));
    for (const char *text : {"second", "third", "fourth"}) {
        ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile(text)));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (OpenFilesGone() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(OpenFilesGone(), 0);
}

TEST(WriteDataFileTest, KeepsThePermissionBits) {
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", "old");
    fs::permissions("tavrel.dat", fs::perms(0640));

    ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile("new")));
    EXPECT_EQ(fs::status("tavrel.dat").permissions(), fs::perms(0640));
}

// Run as root in a user's folder (with sudo, say), the file must stay the user's, or neither the
// user nor the converter could write it again.
TEST(WriteDataFileTest, KeepsTheOwnerAndGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", "old");
    // Owner and group differ, so that one given for the other shows.
    constexpr uid_t kOwner = 4242;
    constexpr gid_t kGroup = 4343;
    ASSERT_EQ(::chown("tavrel.dat", kOwner, kGroup), 0);

    ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile("new")));
    struct stat info {};
    ASSERT_EQ(::stat("tavrel.dat", &info), 0);
    EXPECT_EQ(info.st_uid, kOwner);
    EXPECT_EQ(info.st_gid, kGroup);
}

// ACLs live in extended attributes too, and go the same way.
TEST(WriteDataFileTest, KeepsExtendedAttributes) {
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", "old");
    const std::string value = "kept";
    if (::setxattr("tavrel.dat", "user.tavrelpd", value.data(), value.size(), 0) != 0) {
        GTEST_SKIP() << "the scratch file system has no user extended attributes";
    }

    ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile("new")));
    std::string read(16, '\0');
    const ssize_t size = ::getxattr("tavrel.dat", "user.tavrelpd", read.data(), read.size());
    ASSERT_GE(size, 0);
    read.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(read, value);
}

// The converter may be pointed at its data through a link; the link must stay one.
TEST(WriteDataFileTest, ReplacesTheTargetOfALink) {
    ScratchDirectory scratch;
    fs::create_directory("real");
    WriteBytes("real/data.dat", "old");
    fs::create_symlink("real/data.dat", "tavrel.dat");

    ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile("new\r\n")));
    EXPECT_TRUE(fs::is_symlink("tavrel.dat"));
    EXPECT_EQ(ReadBytes("real/data.dat"), "new\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator("real"), {}), 1);
}

// A program run as root (with sudo, say) must give no other user a way into a file of root's: the
// new file never carries the setuid or setgid bit, nor file capabilities.
TEST(WriteDataFileTest, CarriesNoPrivilege) {
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", "old");
    fs::permissions("tavrel.dat", fs::perms(06755));
    const std::string capability(20, '\1');
    const bool capable =
        ::geteuid() == 0 && ::setxattr("tavrel.dat", "security.capability", capability.data(),
                                       capability.size(), 0) == 0;

    ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile("new")));
    EXPECT_EQ(fs::status("tavrel.dat").permissions(), fs::perms(0755));
    if (capable) {
        EXPECT_LT(::getxattr("tavrel.dat", "security.capability", nullptr, 0), 0);
    }
}

struct PlantedLinkCase : testing::NamedRow {
    mode_t folderMode;     // of the folder that holds tavrel.dat
    uid_t folderOwner;     // of that folder
    uid_t linkOwner;       // of the link tavrel.dat
    bool asAnOrdinaryUser; // the program runs as nobody, the victim's file is nobody's
};

class PlantedLinkTest : public ::testing::TestWithParam<PlantedLinkCase> {};

// A link that another user made, or could have swapped in, is never followed, to read or to
// write: the file it points at (a setuid file of root's, a user's ~/.bashrc) is not read at
// start-up and stays exactly as it was, and the link too.
TEST_P(PlantedLinkTest, IsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give a link and a folder to another user";
    }
    const PlantedLinkCase &row = GetParam();
    ScratchDirectory scratch;
    fs::permissions(scratch.path(), fs::perms(0755));
    WriteBytes("victim", "#!/bin/sh\nvictim's own\n");
    const uid_t victim = row.asAnOrdinaryUser ? 65534 : 0;
    ASSERT_EQ(::chown("victim", victim, victim), 0);
    ASSERT_EQ(::chmod("victim", row.asAnOrdinaryUser ? 0644 : 04755), 0);
    fs::create_directory("shared");
    ASSERT_EQ(::chown("shared", row.folderOwner, row.folderOwner), 0);
    ASSERT_EQ(::chmod("shared", row.folderMode), 0);
    fs::create_symlink(scratch.path() / "victim", "shared/tavrel.dat");
    ASSERT_EQ(::lchown("shared/tavrel.dat", row.linkOwner, row.linkOwner), 0);
    fs::current_path("shared");
    struct stat before {};
    ASSERT_EQ(::stat("../victim", &before), 0);

    const bool refused = testing::RunInChild([&row] {
        if (row.asAnOrdinaryUser && !testing::DropPrivileges()) {
            return false;
        }
        AppState state;
        std::string readme;
        const LoadResult loaded = LoadDataFiles(state, readme);
        const auto *notRead = std::get_if<LoadFailure>(&loaded);
        const bool readRefused = notRead != nullptr && notRead->strNoFile == "tavrel.dat" &&
                                 notRead->refused.find("link") != std::string::npos &&
                                 state.txtTavrel().size() == 0;
        const WriteResult result = WriteDataFile("attacker's\r\n");
        const auto *failed = std::get_if<WriteFailed>(&result);
        return readRefused && failed != nullptr && failed->reason.find("link") != std::string::npos;
    });
    EXPECT_TRUE(refused);
    struct stat after {};
    ASSERT_EQ(::stat("../victim", &after), 0);
    EXPECT_EQ(ReadBytes("../victim"), "#!/bin/sh\nvictim's own\n");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_TRUE(fs::is_symlink("tavrel.dat"));
    EXPECT_EQ(ScratchDirectory::NamesIn("."), std::vector<std::string>{"tavrel.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLinkTest,
    ::testing::Values(PlantedLinkCase{{"RootInAnotherUsersFolder"}, 0755, 4242, 4242, false},
                      PlantedLinkCase{
                          {"RootInItsOwnFolderALinkOfAnotherUser"}, 0755, 0, 4242, false},
                      PlantedLinkCase{{"RootInASharedFolder"}, 01777, 0, 4242, false},
                      PlantedLinkCase{{"RootsOwnLinkInAFolderOthersMayWrite"}, 0777, 0, 0, false},
                      PlantedLinkCase{{"RootsOwnLinkInAFolderItsGroupMayWrite"}, 0775, 0, 0, false},
                      PlantedLinkCase{{"UserInASharedFolder"}, 01777, 0, 4242, true},
                      PlantedLinkCase{{"UserInAFolderOfAnotherUser"}, 0755, 4242, 65534, true}),
    testing::kRowName);

// A link that led to one file at start-up and leads to another later is not written through,
// even where the user made both.
TEST(WriteDataFileTest, ALinkThatLeadsElsewhereLaterIsNotFollowed) {
    ScratchDirectory scratch;
    WriteBytes("first", "old");
    WriteBytes("second", "other");
    fs::create_symlink("first", "tavrel.dat");
    AppState state;
    std::string readme;
    WriteBytes("TavrelPD.dat", "t");
    WriteBytes("TavrelPD.txt", "r");
    ASSERT_EQ(LoadDataFiles(state, readme), LoadResult(Loaded{}));
    ASSERT_TRUE(std::holds_alternative<Written>(
        WriteOwnText(state.writes, state.witness, SharedText("new"))));
    EXPECT_EQ(ReadBytes("first"), "new");
    // The file that a write made is the one the link now leads to, rightly.
    ASSERT_TRUE(std::holds_alternative<Written>(
        WriteOwnText(state.writes, state.witness, SharedText("new again"))));
    EXPECT_EQ(ReadBytes("first"), "new again");

    fs::remove("tavrel.dat");
    fs::create_symlink("second", "tavrel.dat");
    EXPECT_TRUE(std::holds_alternative<WriteFailed>(
        WriteOwnText(state.writes, state.witness, SharedText("newer"))));
    EXPECT_EQ(ReadBytes("second"), "other");
    EXPECT_EQ(ReadBytes("first"), "new again");
}

// A link's relative target is taken from the link's own folder, never from the current one, link
// after link.
TEST(WriteDataFileTest, FollowsRelativeLinksFromTheirOwnFolder) {
    ScratchDirectory scratch;
    fs::create_directory("real");
    WriteBytes("real/data.dat", "old");
    WriteBytes("data.dat", "not this one");
    fs::create_symlink("data.dat", "real/link");
    fs::create_symlink("real/link", "tavrel.dat");

    ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile("new")));
    EXPECT_EQ(ReadBytes("real/data.dat"), "new");
    EXPECT_EQ(ReadBytes("data.dat"), "not this one");
    EXPECT_TRUE(fs::is_symlink("tavrel.dat"));
    EXPECT_TRUE(fs::is_symlink("real/link"));
}

// A link's absolute target is taken from the root, never from the current folder.
TEST(WriteDataFileTest, FollowsAbsoluteLinksFromTheRoot) {
    ScratchDirectory scratch;
    fs::create_directory("real");
    WriteBytes("real/data.dat", "old");
    fs::create_symlink(scratch.path() / "real/data.dat", "tavrel.dat");

    ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile("new")));
    EXPECT_EQ(ReadBytes("real/data.dat"), "new");
    EXPECT_TRUE(fs::is_symlink("tavrel.dat"));
}

// The new file is made beside the old one, never where the environment points temporary files.
TEST(WriteDataFileTest, IgnoresTheTemporaryFolderOfTheEnvironment) {
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", "old");
    const char *previous = std::getenv("TMPDIR");
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("TMPDIR", (scratch.path() / "no such folder").c_str(), 1);

    const WriteResult result = WriteDataFile("new");
    previous != nullptr ? ::setenv("TMPDIR", kept.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_TRUE(std::holds_alternative<Written>(result));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "new");
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"tavrel.dat"});
}

struct StartUpCase : testing::NamedRow {
    std::string content;
};

// A run whose Apply wrote `written` over the start-up content.
AppState AppliedState(const std::string &startUp, const std::string &written) {
    AppState state;
    state.writes.startUp = SharedText(startUp);
    state.writes.texts.written = FingerprintOf(written);
    WriteBytes("tavrel.dat", written);
    return state;
}

class RestoreDataFileTest : public ::testing::TestWithParam<StartUpCase> {};

// However the start-up data ends, it comes back exactly as it was read.
TEST_P(RestoreDataFileTest, WritesTheStartUpContentBackByteForByte) {
    ScratchDirectory scratch;
    AppState state = AppliedState(GetParam().content, "written by an Apply\r\n");

    EXPECT_TRUE(std::holds_alternative<Written>(RestoreDataFile(state)));
    EXPECT_EQ(ReadBytes("tavrel.dat"), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(StartUpContents, RestoreDataFileTest,
                         ::testing::Values(StartUpCase{{"CrLf"}, "a\r\nb\r\n"},
                                           StartUpCase{{"LfOnly"}, "a\nb\n"},
                                           StartUpCase{{"NoLineEnd"}, "no line end"},
                                           StartUpCase{{"AllByteValues"}, AllByteValues()},
                                           StartUpCase{{"Empty"}, ""},
                                           StartUpCase{{"Large"}, std::string(3 << 20, 'L')},
                                           StartUpCase{{"OneByte"}, "x"}),
                         testing::kRowName);

TEST(RestoreDataFileTest, LeavesTheFileAloneWithoutAnApply) {
    ScratchDirectory scratch;
    AppState state;
    state.writes.startUp = SharedText("start-up\r\n");
    WriteBytes("tavrel.dat", "changed by someone else");

    EXPECT_TRUE(std::holds_alternative<Untouched>(RestoreDataFile(state)));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "changed by someone else");
}

// The converter saved its own settings after the last Apply: they are the user's newer choice,
// so the file is left as it is, whatever the change, one of the same size as the applied text or
// as the start-up content too.
TEST(RestoreDataFileTest, KeepsAFileThatSomethingElseChanged) {
    const std::string applied = "contrast=4\r\ndescription=Hello\r\n";
    for (const std::string &changed :
         {std::string("contrast=9\r\ndescription=Hello\r\n"), std::string("contrast=4\r\n"),
          std::string("START-UP\r\n"), applied + "more", std::string()}) {
        ScratchDirectory scratch;
        AppState state = AppliedState("start-up\r\n", applied);
        WriteBytes("tavrel.dat", changed);

        EXPECT_TRUE(std::holds_alternative<ChangedElsewhere>(RestoreDataFile(state))) << changed;
        EXPECT_EQ(ReadBytes("tavrel.dat"), changed);
    }
}

// A data file removed during the run is not made again.
TEST(RestoreDataFileTest, LeavesARemovedFileRemoved) {
    ScratchDirectory scratch;
    AppState state = AppliedState("start-up\r\n", "applied\r\n");
    fs::remove("tavrel.dat");

    EXPECT_TRUE(std::holds_alternative<DataFileGone>(RestoreDataFile(state)));
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{});
}

// A file that cannot be read back may hold anything, so it is not taken for a changed one, nor
// written over.
TEST(RestoreDataFileTest, FileThatCannotBeReadBackIsNotCompared) {
    ScratchDirectory scratch;
    AppState state = AppliedState("start-up\r\n", "applied\r\n");
    fs::permissions(scratch.path(), fs::perms::all);
    fs::permissions("tavrel.dat", fs::perms(0200));
    EXPECT_TRUE(testing::RunInChild([&state] {
        if (!testing::DropPrivileges()) {
            return false;
        }
        const RestoreResult restored = RestoreDataFile(state);
        const auto *unread = std::get_if<NotCompared>(&restored);
        return unread != nullptr && unread->reason.find("cannot open it") != std::string::npos;
    }));
    fs::permissions("tavrel.dat", fs::perms(0600));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "applied\r\n");
}

// A file that already holds the start-up content needs nothing: it is not even rewritten.
TEST(RestoreDataFileTest, FileThatHoldsTheStartUpContentIsLeftAlone) {
    ScratchDirectory scratch;
    AppState state = AppliedState("start-up\r\n", "start-up\r\n");
    struct stat before {};
    ASSERT_EQ(::stat("tavrel.dat", &before), 0);

    EXPECT_TRUE(std::holds_alternative<Untouched>(RestoreDataFile(state)));
    struct stat after {};
    ASSERT_EQ(::stat("tavrel.dat", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// A write under way when the run ended may have reached the file or not: either text is this
// run's own, and the start-up content goes back over it.
TEST(RestoreDataFileTest, TextOfAWriteUnderWayCountsAsOwn) {
    for (const bool reached : {false, true}) {
        ScratchDirectory scratch;
        AppState state = AppliedState("start-up\r\n", "first\r\n");
        state.writes.texts.pending = FingerprintOf("second\r\n");
        if (reached) {
            WriteBytes("tavrel.dat", "second\r\n");
        }
        EXPECT_TRUE(std::holds_alternative<Written>(RestoreDataFile(state))) << reached;
        EXPECT_EQ(ReadBytes("tavrel.dat"), "start-up\r\n");
    }
}

// Every write of the run's own is heard of before and after, with what it writes and whether it
// was written; a write that could not be heard of is made only for a restore.
// Records what it hears, and the size of what the data file held as it heard of a write.
class RecordingWitness : public WriteWitness {
public:
    std::optional<std::string> Before(const Fingerprint &text, const FileIdentity &,
                                      bool noSync) override {
        heard.push_back("before " + std::to_string(text.size));
        needsNoSync.push_back(noSync);
        held.push_back(fs::is_regular_file("tavrel.dat") ? fs::file_size("tavrel.dat") : 0);
        if (meanwhile) {
            meanwhile();
        }
        return hears ? std::nullopt : std::optional<std::string>("not told");
    }
    void After(bool written) override { heard.push_back(written ? "written" : "not written"); }

    bool hears = true;
    std::function<void()> meanwhile;
    std::vector<std::string> heard;
    std::vector<std::uintmax_t> held;
    std::vector<bool> needsNoSync;
};

// The witness hears of each write that may change the data file once its new text is whole on
// disk and before it takes the file's place, small texts and large alike; a write that fails
// before anything is made is not heard of.
// The mark that a file of the run's carries, or nothing.
std::optional<WriteRecord> MarkOf(const fs::path &file) {
    char mark[kRecordSize];
    const ssize_t size = ::getxattr(file.c_str(), kMarkAttribute, mark, sizeof mark);
    return size == static_cast<ssize_t>(sizeof mark) ? DecodeRecord(std::string_view(mark, size))
                                                     : std::nullopt;
}

FileIdentity IdentityOf(const fs::path &file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return FileIdentity::Of(info);
}

// Each text of the run's own carries its begun record on its new file, naming that very file, and
// the witness hears that no synced record of it is needed, as of the start-up content, which
// leaves nothing to undo; the mark goes with no later file, and the start-up content comes back
// without it and with the user's own attributes.
TEST(WriteOwnTextTest, MarksTheRunsOwnTextsOnly) {
    ScratchDirectory scratch;
    const std::string startUp = "start-up\r\n";
    WriteBytes("tavrel.dat", startUp);
    const std::string users = "the user's";
    if (::setxattr("tavrel.dat", "user.kept", users.data(), users.size(), 0) != 0) {
        GTEST_SKIP() << "the scratch file system has no user extended attributes";
    }
    RecordingWitness witness;
    AppState state;
    state.writes.startUp = SharedText(startUp);
    state.witness = &witness;

    for (const std::string text : {"one\r\n", "two, a longer one\r\n"}) {
        ASSERT_TRUE(std::holds_alternative<Written>(
            WriteOwnText(state.writes, state.witness, SharedText(text))));
        EXPECT_EQ(MarkOf("tavrel.dat"),
                  (WriteRecord{RecordKind::Begun, FingerprintOf(text), IdentityOf("tavrel.dat")}));
        EXPECT_TRUE(witness.needsNoSync.back()) << text;
    }
    ASSERT_TRUE(std::holds_alternative<Written>(
        WriteOwnText(state.writes, state.witness, SharedText(std::string(startUp)))));
    EXPECT_EQ(MarkOf("tavrel.dat"), std::nullopt) << "an Apply that wrote the start-up bytes";
    EXPECT_TRUE(witness.needsNoSync.back()) << "the start-up content leaves nothing to undo";

    ASSERT_TRUE(std::holds_alternative<Written>(
        WriteOwnText(state.writes, state.witness, SharedText("three\r\n"))));
    EXPECT_TRUE(std::holds_alternative<Written>(RestoreDataFile(state)));
    EXPECT_TRUE(witness.needsNoSync.back());
    EXPECT_EQ(ReadBytes("tavrel.dat"), startUp);
    EXPECT_EQ(MarkOf("tavrel.dat"), std::nullopt);
    std::string kept(16, '\0');
    kept.resize(static_cast<std::size_t>(
        std::max<ssize_t>(0, ::getxattr("tavrel.dat", "user.kept", kept.data(), kept.size()))));
    EXPECT_EQ(kept, users);
}

struct MarkCase : testing::NamedRow {
    std::function<void()> after; // done to the marked file before the settling reads it
    bool followed;
};

// Where a journal lost a write's records, the settling of it learns of the write from the data
// file's mark, but only from the very file that the mark names, whole.
class DataFileMarkTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(DataFileMarkTest, IsFollowedOnTheFileItNamesOnly) {
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", "start-up\r\n");
    AppState state;
    state.writes.startUp = SharedText("start-up\r\n");
    ASSERT_TRUE(std::holds_alternative<Written>(
        WriteOwnText(state.writes, nullptr, SharedText("applied\r\n"))));
    if (!MarkOf("tavrel.dat")) {
        GTEST_SKIP() << "the scratch file system has no user extended attributes";
    }
    GetParam().after();

    RunWrites settled{state.writes.startUp, {}, {}, {}};
    FollowDataFileMark(settled);
    EXPECT_EQ(settled.texts.written,
              GetParam().followed ? std::optional(FingerprintOf("applied\r\n")) : std::nullopt);
    EXPECT_EQ(std::holds_alternative<Written>(RestoreDataFile(settled, nullptr)),
              GetParam().followed);
    EXPECT_EQ(ReadBytes("tavrel.dat"), GetParam().followed ? "start-up\r\n" : "applied\r\n");
}

// An earlier run that could not put its file back left its mark on it, and the next run found the
// file so: that mark is not the next run's, and the file stays as it was found.
TEST(EarlierRunsMarkTest, IsNotTheNextRunsOwn) {
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", "start-up\r\n");
    RunWrites earlier{SharedText("start-up\r\n"), {}, {}, {}};
    ASSERT_TRUE(std::holds_alternative<Written>(
        WriteOwnText(earlier, nullptr, SharedText("left by an earlier run\r\n"))));
    const std::optional<WriteRecord> left = MarkOf("tavrel.dat");
    if (!left) {
        GTEST_SKIP() << "the scratch file system has no user extended attributes";
    }

    RunWrites found{SharedText("left by an earlier run\r\n"), {}, {}, {}};
    FollowDataFileMark(found);
    EXPECT_FALSE(found.texts.MayHoldOwnText());
    EXPECT_TRUE(std::holds_alternative<Untouched>(RestoreDataFile(found, nullptr)));
    EXPECT_EQ(MarkOf("tavrel.dat"), left);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, DataFileMarkTest,
    ::testing::Values(
        MarkCase{{"OnItsOwnFile"}, [] {}, true},
        MarkCase{{"CopiedWithItsAttributes"},
                 [] {
                     fs::copy_file("tavrel.dat", "copy");
                     char mark[kRecordSize];
                     ASSERT_EQ(::getxattr("tavrel.dat", kMarkAttribute, mark, sizeof mark),
                               static_cast<ssize_t>(sizeof mark));
                     ASSERT_EQ(::setxattr("copy", kMarkAttribute, mark, sizeof mark, 0), 0);
                     fs::rename("copy", "tavrel.dat");
                 },
                 false},
        MarkCase{{"Garbled"},
                 [] {
                     char mark[kRecordSize];
                     ::getxattr("tavrel.dat", kMarkAttribute, mark, sizeof mark);
                     mark[3] ^= 1;
                     ASSERT_EQ(::setxattr("tavrel.dat", kMarkAttribute, mark, sizeof mark, 0), 0);
                 },
                 false}),
    testing::kRowName);

TEST(WriteOwnTextTest, TheWitnessHearsOfEveryWrite) {
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", "old");
    RecordingWitness witness;
    AppState state;
    state.witness = &witness;

    EXPECT_TRUE(std::holds_alternative<Written>(
        WriteOwnText(state.writes, state.witness, SharedText("four"))));
    EXPECT_EQ(state.writes.texts.written, FingerprintOf("four"));
    const std::string large(3 << 20, 'x');
    EXPECT_TRUE(std::holds_alternative<Written>(
        WriteOwnText(state.writes, state.witness, SharedText(large))));
    EXPECT_EQ(state.writes.texts.written, FingerprintOf(large));
    EXPECT_EQ(witness.heard,
              (std::vector<std::string>{"before 4", "written",
                                        "before " + std::to_string(large.size()), "written"}));
    EXPECT_EQ(witness.held, (std::vector<std::uintmax_t>{3, 4})); // "old", then "four"

    witness.heard.clear();
    fs::remove("tavrel.dat");
    fs::create_directory("tavrel.dat");
    EXPECT_TRUE(std::holds_alternative<WriteFailed>(
        WriteOwnText(state.writes, state.witness, SharedText("seven!!"))));
    EXPECT_TRUE(witness.heard.empty());
    fs::remove("tavrel.dat");
    witness.meanwhile = [] { fs::create_directory("tavrel.dat"); };
    EXPECT_TRUE(std::holds_alternative<WriteFailed>(
        WriteOwnText(state.writes, state.witness, SharedText("seven!!"))));
    EXPECT_EQ(state.writes.texts.written, FingerprintOf(large));
    EXPECT_FALSE(state.writes.texts.pending);
    EXPECT_EQ(witness.heard, (std::vector<std::string>{"before 7", "not written"}));

    fs::remove("tavrel.dat");
    witness.meanwhile = nullptr;
    witness.hears = false;
    witness.heard.clear();
    EXPECT_TRUE(std::holds_alternative<WriteFailed>(
        WriteOwnText(state.writes, state.witness, SharedText("unheard"))));
    EXPECT_FALSE(fs::exists("tavrel.dat"));
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{});
    EXPECT_TRUE(std::holds_alternative<Written>(
        WriteOwnText(state.writes, state.witness, SharedText("restore"), true)));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "restore");
    EXPECT_EQ(witness.heard, (std::vector<std::string>{"before 7", "before 7"}));
}

// The faults below happen in real system calls. Each must leave the old file exactly as it was,
// no temporary file beside it, and a reason for the user.
class WriteFaultTest : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes("tavrel.dat", kOld); }

    void ExpectOldFileIntact() {
        EXPECT_EQ(ReadBytes(scratch_.path() / "tavrel.dat"), kOld);
        EXPECT_EQ(scratch_.Names(), std::vector<std::string>{"tavrel.dat"});
    }

    static bool FailsWithAReason(const WriteResult &result) {
        const auto *failed = std::get_if<WriteFailed>(&result);
        return failed != nullptr && !failed->reason.empty();
    }

    // A file size limit, as a full disk would stop the write part way, with the signal that
    // would otherwise kill the program ignored as the program ignores it.
    static bool UnderASizeLimit() {
        const rlimit limit{4096, 4096};
        std::signal(SIGXFSZ, SIG_IGN);
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }

    const std::string kOld = "old content\r\n";
    ScratchDirectory scratch_;
};

TEST_F(WriteFaultTest, FileSystemFullDuringTheWrite) {
    EXPECT_TRUE(testing::RunInChild([] {
        return UnderASizeLimit() && FailsWithAReason(WriteDataFile(std::string(64 * 1024, 'x')));
    }));
    ExpectOldFileIntact();
}

// A short write while putting the start-up content back is a failure too, never a success.
TEST_F(WriteFaultTest, FileSystemFullDuringTheRestore) {
    EXPECT_TRUE(testing::RunInChild([this] {
        AppState state;
        state.writes.startUp = SharedText(std::string_view(std::string(64 * 1024, 's')));
        state.writes.texts.written = FingerprintOf(kOld);
        if (!UnderASizeLimit()) {
            return false;
        }
        const RestoreResult restored = RestoreDataFile(state);
        const auto *failed = std::get_if<WriteFailed>(&restored);
        return failed != nullptr && !failed->reason.empty();
    }));
    ExpectOldFileIntact();
}

// The file as it is read back decides, whether or not the start-up content could be written in
// the meantime: one changed elsewhere, one already back as it was and one removed stay so, and
// none of them is told as a failed write. Small start-up contents and large ones (read back on a
// thread of their own) alike.
TEST_F(WriteFaultTest, AFileKeptAsItIsStaysSoWhereNothingCanBeWritten) {
    enum class Held { ChangedElsewhere, StartUpContent, Nothing };
    for (const std::size_t size : {std::size_t{64} << 10, std::size_t{3} << 20}) {
        for (const Held held : {Held::ChangedElsewhere, Held::StartUpContent, Held::Nothing}) {
            const std::string startUp(size, 's');
            const std::string row =
                std::to_string(size) + " bytes, case " + std::to_string(static_cast<int>(held));
            if (held == Held::StartUpContent) {
                WriteBytes("tavrel.dat", startUp);
            } else if (held == Held::Nothing) {
                fs::remove("tavrel.dat");
            }
            const RestoreResult expected =
                held == Held::ChangedElsewhere ? RestoreResult(ChangedElsewhere{})
                : held == Held::StartUpContent ? RestoreResult(Untouched{})
                                               : RestoreResult(DataFileGone{});
            EXPECT_TRUE(testing::RunInChild([&] {
                AppState state;
                state.writes.startUp = SharedText(std::string_view(startUp));
                state.writes.texts.written = FingerprintOf("applied\r\n");
                return UnderASizeLimit() && RestoreDataFile(state).index() == expected.index();
            })) << row;
            if (held == Held::Nothing) {
                EXPECT_EQ(scratch_.Names(), std::vector<std::string>{}) << row;
            } else {
                EXPECT_EQ(ReadBytes("tavrel.dat"), held == Held::StartUpContent ? startUp : kOld)
                    << row;
                EXPECT_EQ(scratch_.Names(), std::vector<std::string>{"tavrel.dat"}) << row;
            }
            WriteBytes("tavrel.dat", kOld);
        }
    }
}

TEST_F(WriteFaultTest, FileTheUserMayNotWrite) {
    fs::permissions(scratch_.path(), fs::perms::all);
    fs::permissions("tavrel.dat", fs::perms(0444));
    const bool failed = testing::RunInChild(
        [] { return testing::DropPrivileges() && FailsWithAReason(WriteDataFile("new")); });
    EXPECT_TRUE(failed);
    EXPECT_EQ(fs::status("tavrel.dat").permissions(), fs::perms(0444));
    ExpectOldFileIntact();
}

// A folder that takes new names but lets none go (chattr +a) cannot have its file replaced; it is
// told before anything is made there, so nothing is left that could not be removed again.
TEST_F(WriteFaultTest, AppendOnlyFolder) {
    const FileDescriptor folder(::open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY));
    int flags = 0;
    if (::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) != 0) {
        GTEST_SKIP() << "the scratch file system keeps no such flags";
    }
    const int appendOnly = flags | FS_APPEND_FL;
    if (::ioctl(folder.get(), FS_IOC_SETFLAGS, &appendOnly) != 0) {
        GTEST_SKIP() << "only root may make a folder append-only";
    }
    const WriteResult result = WriteDataFile("new");
    ::ioctl(folder.get(), FS_IOC_SETFLAGS, &flags);
    ASSERT_TRUE(FailsWithAReason(result));
    EXPECT_NE(std::get<WriteFailed>(result).reason.find("append-only"), std::string::npos);
    ExpectOldFileIntact();
}

TEST_F(WriteFaultTest, DirectoryTheUserMayNotWrite) {
    fs::permissions("tavrel.dat", fs::perms(0666));
    fs::permissions(scratch_.path(), fs::perms(0555));
    const bool failed = testing::RunInChild(
        [] { return testing::DropPrivileges() && FailsWithAReason(WriteDataFile("new")); });
    fs::permissions(scratch_.path(), fs::perms::owner_all);
    EXPECT_TRUE(failed);
    ExpectOldFileIntact();
}

struct SpecialFileCase : testing::NamedRow {
    Kind kind;
};

class SpecialFileTest : public ::testing::TestWithParam<SpecialFileCase> {};

// Only a regular file is replaced: a device, a pipe, a socket, a folder or a loop of links where
// the data file should be is left exactly as it is, and so is whatever a link points at.
TEST_P(SpecialFileTest, IsNeverReplaced) {
    ScratchDirectory scratch;
    if (!Make("tavrel.dat", GetParam().kind)) {
        GTEST_SKIP() << "this system does not let the test make that kind of file";
    }
    const std::vector<std::string> names = scratch.Names();
    struct stat before {};
    ASSERT_EQ(::lstat("tavrel.dat", &before), 0);
    struct stat target {};
    const bool hasTarget = ::stat("tavrel.dat", &target) == 0;

    const WriteResult result = WriteDataFile("new\r\n");
    const auto *failed = std::get_if<WriteFailed>(&result);
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->reason.empty());

    struct stat after {};
    ASSERT_EQ(::lstat("tavrel.dat", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    struct stat targetAfter {};
    if (hasTarget) {
        ASSERT_EQ(::stat("tavrel.dat", &targetAfter), 0);
        EXPECT_EQ(targetAfter.st_ino, target.st_ino);
        EXPECT_EQ(targetAfter.st_mode, target.st_mode);
        EXPECT_EQ(targetAfter.st_rdev, target.st_rdev);
    }
    EXPECT_EQ(scratch.Names(), names);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFileTest,
                         ::testing::Values(SpecialFileCase{{"LinkToADevice"}, Kind::LinkToADevice},
                                           SpecialFileCase{{"NamedPipe"}, Kind::NamedPipe},
                                           SpecialFileCase{{"Socket"}, Kind::Socket},
                                           SpecialFileCase{{"Directory"}, Kind::Directory},
                                           SpecialFileCase{{"LinkToADirectory"},
                                                           Kind::LinkToADirectory},
                                           SpecialFileCase{{"LinkLoop"}, Kind::LinkLoop}),
                         testing::kRowName);

} // namespace
} // namespace tavrelpd
