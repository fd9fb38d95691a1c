// The order in which a replacement reaches the disk, seen from the system calls themselves: this
// test is linked so that the core's fsync and renameat come here first.

#include "tavrelpd/data_files.h"
#include "tavrelpd/recovery_file.h"

#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::string> calls;
// Whether any file but the old one had a name in the folder while the new one was synced.
bool namedWhileWriting = false;

bool OnlyTheDataFileIsNamed() {
    const std::vector<std::string> names = tavrelpd::testing::ScratchDirectory::NamesIn(".");
    return names == std::vector<std::string>{"tavrel.dat"};
}

} // namespace

extern "C" {
int __real_fsync(int fd);
int __real_renameat(int fromFolder, const char *from, int toFolder, const char *to);

int __wrap_fsync(int fd) {
    struct stat info {};
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    calls.push_back(folder ? "sync the folder" : "sync the new file");
    if (!folder && !OnlyTheDataFileIsNamed()) {
        namedWhileWriting = true;
    }
    return __real_fsync(fd);
}

int __wrap_renameat(int fromFolder, const char *from, int toFolder, const char *to) {
    calls.push_back("rename over " + std::string(to));
    return __real_renameat(fromFolder, from, toFolder, to);
}
}

namespace tavrelpd {
namespace {

// The new file is on disk before it takes the old one's place, and the folder, which records
// that it has, after; in between only the old file has a name where the file system allows.
TEST(WriteOrderTest, SyncsTheNewFileThenRenamesThenSyncsTheFolder) {
    testing::ScratchDirectory scratch;
    testing::WriteBytes("tavrel.dat", "old");
    const int probe = ::openat(AT_FDCWD, ".", O_TMPFILE | O_WRONLY, 0600);
    const bool unnamedFiles = probe >= 0;
    if (probe >= 0) {
        ::close(probe);
    }
    calls.clear();

    ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile("new")));
    EXPECT_EQ(calls, (std::vector<std::string>{"sync the new file", "rename over tavrel.dat",
                                               "sync the folder"}));
    if (unnamedFiles) {
        EXPECT_FALSE(namedWhileWriting);
    }
    EXPECT_EQ(testing::ReadBytes("tavrel.dat"), "new");
}

// A recovery file is on disk before it is reported saved: synced before it takes its name, then
// its folder.
TEST(WriteOrderTest, RecoveryFileIsSyncedBeforeItIsSaved) {
    testing::ScratchDirectory scratch;
    calls.clear();
    const auto saved =
        SaveRecoveryFile({{(scratch.path() / "state").string(), true}}, "/Tavrel", "content");
    ASSERT_TRUE(std::holds_alternative<Saved>(saved));
    ASSERT_GE(calls.size(), 2U);
    EXPECT_EQ(calls[0], "sync the new file");
    EXPECT_EQ(calls[1], "sync the folder");
}

} // namespace
} // namespace tavrelpd
