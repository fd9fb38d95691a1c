// The program and its guardian killed together at each system call of a run that applies twice
// and then ends, and the next start in the folder: whatever the moment, the data file ends up as
// it was found, or as the converter changed it with the start-up content kept in a recovery file,
// and nothing of the run is left behind. The run's calls that reach the file system come here
// first, so that the test can end the run at the N-th of them.

#include "end_of_run.h"
#include "run.h"

#include "tavrelpd/apply_description.h"
#include "tavrelpd/data_files.h"
#include "tavrelpd/journal.h"
#include "tavrelpd/leftovers.h"

#include "program_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Calls left before the run is killed; none counted while it is below zero.
long callsLeft = -1;

void CountOne() {
    if (callsLeft > 0 && --callsLeft == 0) {
        ::raise(SIGKILL);
    }
}

} // namespace

extern "C" {
int __real_openat(int folder, const char *name, int flags, mode_t mode);
ssize_t __real_write(int fd, const void *bytes, size_t size);
ssize_t __real_pwrite(int fd, const void *bytes, size_t size, off_t at);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags);
int __real_renameat(int fromFolder, const char *from, int toFolder, const char *to);
int __real_unlinkat(int folder, const char *name, int flags);
int __real_ftruncate(int fd, off_t length);
int __real_fchmod(int fd, mode_t mode);
int __real_close(int fd);

int __wrap_openat(int folder, const char *name, int flags, mode_t mode) {
    CountOne();
    return __real_openat(folder, name, flags, mode);
}
ssize_t __wrap_write(int fd, const void *bytes, size_t size) {
    CountOne();
    return __real_write(fd, bytes, size);
}
ssize_t __wrap_pwrite(int fd, const void *bytes, size_t size, off_t at) {
    CountOne();
    return __real_pwrite(fd, bytes, size, at);
}
int __wrap_fsync(int fd) {
    CountOne();
    return __real_fsync(fd);
}
int __wrap_fdatasync(int fd) {
    CountOne();
    return __real_fdatasync(fd);
}
int __wrap_linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) {
    CountOne();
    return __real_linkat(fromFolder, from, toFolder, to, flags);
}
int __wrap_renameat(int fromFolder, const char *from, int toFolder, const char *to) {
    CountOne();
    return __real_renameat(fromFolder, from, toFolder, to);
}
int __wrap_unlinkat(int folder, const char *name, int flags) {
    CountOne();
    return __real_unlinkat(folder, name, flags);
}
int __wrap_ftruncate(int fd, off_t length) {
    CountOne();
    return __real_ftruncate(fd, length);
}
int __wrap_fchmod(int fd, mode_t mode) {
    CountOne();
    return __real_fchmod(fd, mode);
}
int __wrap_close(int fd) {
    CountOne();
    return __real_close(fd);
}
}

namespace tavrelpd {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScratchDirectory;

const std::string kJournal = "tavrelpd-run.journal";
const std::string kConverters = "; settings\r\ncontrast=9\r\n";

struct Folders {
    fs::path tavrel;
    fs::path state;
    RunPlace Place() const { return {tavrel.string(), {{state.string(), true}}}; }
};

// The run in a child, killed before its `killAt`-th call; false once it ran to its end unkilled.
bool RunKilledAt(const Folders &folders, long killAt) {
    const pid_t child = ::fork();
    if (child == 0) {
        fs::current_path(folders.tavrel);
        AppState state;
        std::string readme;
        LoadDataFiles(state, readme);
        const int place = ::open(folders.state.c_str(), O_RDONLY | O_DIRECTORY);
        Journal journal(place, kJournal, folders.tavrel.string(), state);
        // The guardian dies with the program: only the journal is left to tell.
        state.witness = &journal;
        callsLeft = killAt;
        ApplyDescription(state, "One");
        ApplyDescription(state, "Two");
        if (SettleDataFile(state, folders.Place(), IfNotBack::KeepTrying).status) {
            journal.Remove();
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::vector<std::string> RecoveredContents(const fs::path &state) {
    std::vector<std::string> contents;
    for (const auto &entry : fs::directory_iterator(state)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("tavrel.dat-") && !name.ends_with(".folder")) {
            contents.push_back(ReadBytes(entry.path()));
        }
    }
    return contents;
}

class CrashPointTest : public ::testing::TestWithParam<bool> {};

TEST_P(CrashPointTest, EveryMomentIsUndoneAtTheNextStart) {
    const bool converterBetween = GetParam();
    long killAt = 1;
    for (; killAt < 1000; ++killAt) {
        ScratchDirectory scratch;
        const Folders folders{scratch.path() / "tavrel", scratch.path() / "state"};
        fs::create_directories(folders.tavrel);
        fs::create_directories(folders.state);
        fs::current_path(folders.tavrel);
        testing::WriteProgramFolder();
        if (!RunKilledAt(folders, killAt)) {
            break;
        }
        const int place = ::open(folders.state.c_str(), O_RDONLY | O_DIRECTORY);
        const FoundJournal left = ReadJournal(place, kJournal);
        const bool wroteOrWasWriting = std::holds_alternative<HotJournal>(left) &&
                                       std::get<HotJournal>(left).writes.MayHoldOwnText();
        if (converterBetween) {
            testing::WriteBytes("tavrel.dat", kConverters);
        }

        const EarlierRunSettled settled = SettleEarlierRun(place, folders.state.string(), kJournal, folders.Place());
        ClearLeftovers(folders.Place().recovery, folders.tavrel.string(), ReadBytes("tavrel.dat"),
                       settled.texts);
        ::close(place);

        EXPECT_TRUE(settled.settled) << "killed at call " << killAt;
        EXPECT_EQ(ReadBytes("tavrel.dat"), converterBetween ? kConverters : testing::kStartUpData)
            << "killed at call " << killAt;
        if (converterBetween && wroteOrWasWriting) {
            EXPECT_EQ(RecoveredContents(folders.state),
                      std::vector<std::string>{testing::kStartUpData})
                << "killed at call " << killAt;
        }
        EXPECT_EQ(ScratchDirectory::NamesIn("."),
                  (std::vector<std::string>{"TavrelPD.dat", "TavrelPD.txt", "tavrel.dat"}))
            << "killed at call " << killAt;
        EXPECT_FALSE(fs::exists(folders.state / kJournal)) << "killed at call " << killAt;
    }
    // Two Applies and the end make a few dozen calls; each was a point to die at.
    EXPECT_GT(killAt, 20);
    EXPECT_LT(killAt, 1000);
}

INSTANTIATE_TEST_SUITE_P(Runs, CrashPointTest, ::testing::Values(false, true), [](const auto &row) {
    return row.param ? "ConverterChangeBetween" : "NothingBetween";
});

} // namespace
} // namespace tavrelpd
