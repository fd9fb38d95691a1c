// The program and its guardian killed together at each system call of a run that applies twice
// and then ends, and the next start in the folder: whatever the moment, the data file ends up as
// it was found, or as the converter changed it with the start-up content kept in a recovery file,
// and nothing of the run is left behind. The run's calls that reach the file system come here
// first, so that the test can end the run at the N-th of them.
//
// The power cut at each of those moments too: what the syncs had made durable stays, and what was
// written to the journal since its last sync may be lost, torn, zeroed or garbled, as a file
// system may leave it after the power comes back.

#include "end_of_run.h"
#include "run.h"

#include "tavrelpd/apply_description.h"
#include "tavrelpd/data_files.h"
#include "tavrelpd/journal.h"
#include "tavrelpd/leftovers.h"
#include "tavrelpd/write_record.h"

#include "child_process.h"
#include "program_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Calls left before the run is killed; none counted while it is below zero. The journal made
// ahead calls from a thread of its own.
std::atomic<long> callsLeft = -1;
// As on a file system without user attributes: no write's new file carries its mark.
bool marksRefused = false;

void CountOne() {
    if (callsLeft.load() > 0 && callsLeft.fetch_sub(1) == 1) {
        ::raise(SIGKILL);
    }
}

// How long each regular file was when it was last synced, as the killed run's syncs left it: kept
// in memory that the run shares with the test.
struct Synced {
    dev_t device;
    ino_t inode;
    off_t size;
};
struct SyncLog {
    std::atomic<int> count;
    Synced files[1024];
};
SyncLog *syncLog = nullptr;

void NoteSynced(int fd) {
    struct stat info {};
    if (syncLog != nullptr && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (const int at = syncLog->count.fetch_add(1);
            at < static_cast<int>(std::size(syncLog->files))) {
            syncLog->files[at] = {info.st_dev, info.st_ino, info.st_size};
        }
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
int __real_fsetxattr(int fd, const char *name, const void *value, size_t size, int flags);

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
    const int done = __real_fsync(fd);
    if (done == 0) {
        NoteSynced(fd);
    }
    return done;
}
int __wrap_fdatasync(int fd) {
    CountOne();
    const int done = __real_fdatasync(fd);
    if (done == 0) {
        NoteSynced(fd);
    }
    return done;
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
int __wrap_fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) {
    CountOne();
    if (marksRefused) {
        errno = ENOTSUP;
        return -1;
    }
    return __real_fsetxattr(fd, name, value, size, flags);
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
// Its journal is made ahead of the first write, beside it, as the program makes it, or with that
// write's record, as where it could not be made ahead.
bool RunKilledAt(const Folders &folders, long killAt, bool journalAhead = true) {
    const pid_t child = testing::ForkAlone();
    if (child == 0) {
        fs::current_path(folders.tavrel);
        AppState state;
        std::string readme;
        LoadDataFiles(state, readme);
        const int place = ::open(folders.state.c_str(), O_RDONLY | O_DIRECTORY);
        Journal journal(place, kJournal, folders.tavrel.string(), state.writes);
        // The guardian dies with the program: only the journal is left to tell.
        state.witness = &journal;
        callsLeft = killAt;
        if (journalAhead) {
            journal.MakeAhead();
        }
        ApplyDescription(state, "One");
        ApplyDescription(state, "Two");
        const RunPlace runPlace = folders.Place();
        if (EndOfRun(state.writes, state.witness, runPlace)
                .EndWithoutTheUser(KeptBy::Guardian)
                .status) {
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

// The next start in the folder, after a run killed at call `killAt`: the earlier run's journal
// settled and its leftovers cleared, the data file is as it was found (or as the converter left
// it, the start-up content saved), and nothing of the run is left behind.
void ExpectSettled(const Folders &folders, long killAt, bool converterBetween,
                   const std::string &how) {
    const std::string when = "killed at call " + std::to_string(killAt) + how;
    const int place = ::open(folders.state.c_str(), O_RDONLY | O_DIRECTORY);
    const FoundJournal left = ReadJournal(place, kJournal);
    const bool wroteOrWasWriting = std::holds_alternative<HotJournal>(left) &&
                                   std::get<HotJournal>(left).writes.texts.MayHoldOwnText();
    if (converterBetween) {
        testing::WriteBytes("tavrel.dat", kConverters);
    }

    const EarlierRunSettled settled =
        SettleEarlierRun(place, folders.state.string(), kJournal, folders.Place());
    ClearLeftovers(folders.Place().recovery, folders.tavrel.string(), ReadBytes("tavrel.dat"),
                   settled.texts);
    ::close(place);

    EXPECT_TRUE(settled.settled) << when << ": " << settled.line;
    EXPECT_EQ(ReadBytes("tavrel.dat"), converterBetween ? kConverters : testing::kStartUpData)
        << when;
    if (converterBetween && wroteOrWasWriting) {
        EXPECT_EQ(RecoveredContents(folders.state), std::vector<std::string>{testing::kStartUpData})
            << when;
    }
    EXPECT_EQ(ScratchDirectory::NamesIn("."),
              (std::vector<std::string>{"TavrelPD.dat", "TavrelPD.txt", "tavrel.dat"}))
        << when;
    EXPECT_FALSE(fs::exists(folders.state / kJournal)) << when;
    EXPECT_LT(::getxattr("tavrel.dat", kMarkAttribute, nullptr, 0), 0) << when;
}

// A scratch folder with Tavrel's three files and a state folder, worked in.
struct FreshFolders {
    ScratchDirectory scratch;
    Folders folders{scratch.path() / "tavrel", scratch.path() / "state"};
    FreshFolders() {
        fs::create_directories(folders.tavrel);
        fs::create_directories(folders.state);
        fs::current_path(folders.tavrel);
        testing::WriteProgramFolder();
    }
};

class CrashPointTest : public ::testing::TestWithParam<bool> {};

TEST_P(CrashPointTest, EveryMomentIsUndoneAtTheNextStart) {
    const bool converterBetween = GetParam();
    long killAt = 1;
    for (; killAt < 1000; ++killAt) {
        const FreshFolders fresh;
        if (!RunKilledAt(fresh.folders, killAt)) {
            break;
        }
        ExpectSettled(fresh.folders, killAt, converterBetween, "");
    }
    // Two Applies and the end make a few dozen calls; each was a point to die at.
    EXPECT_GT(killAt, 20);
    EXPECT_LT(killAt, 1000);
}

// What a power cut may leave of the bytes written to a file since its last sync.
enum class Unsynced { Kept, Lost, Torn, Zeroed, Garbled };

std::string AfterPowerCut(std::string bytes, std::size_t synced, Unsynced what) {
    synced = std::min(synced, bytes.size());
    switch (what) {
    case Unsynced::Kept:
        break;
    case Unsynced::Lost:
        bytes.resize(synced);
        break;
    case Unsynced::Torn:
        bytes.resize(synced + (bytes.size() - synced) / 2);
        break;
    case Unsynced::Zeroed:
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(synced), bytes.end(), '\0');
        break;
    case Unsynced::Garbled:
        for (std::size_t at = synced; at < bytes.size(); ++at) {
            bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
        }
        break;
    }
    return bytes;
}

// How long `file` was when the killed run last synced it; nothing where it never did.
std::size_t SyncedSize(const fs::path &file) {
    struct stat info {};
    std::size_t size = 0;
    if (::stat(file.c_str(), &info) == 0) {
        for (int at = 0;
             at < std::min(syncLog->count.load(), static_cast<int>(std::size(syncLog->files)));
             ++at) {
            if (syncLog->files[at].device == info.st_dev &&
                syncLog->files[at].inode == info.st_ino) {
                size = static_cast<std::size_t>(syncLog->files[at].size);
            }
        }
    }
    return size;
}

std::map<fs::path, std::string> FilesIn(const fs::path &folder) {
    std::map<fs::path, std::string> files;
    for (const auto &entry : fs::directory_iterator(folder)) {
        files[entry.path()] = ReadBytes(entry.path());
    }
    return files;
}

void Empty(const fs::path &folder) {
    for (const auto &entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
}

void PutBack(const fs::path &folder, const std::map<fs::path, std::string> &files) {
    Empty(folder);
    for (const auto &[path, bytes] : files) {
        testing::WriteBytes(path, bytes);
    }
}

// The data folder's files kept as the very files they are, linked in `kept`, so that the mark a
// write gave its file (synced with it) still names that file once they are put back.
void KeepFiles(const fs::path &folder, const fs::path &kept) {
    fs::create_directory(kept);
    for (const auto &entry : fs::directory_iterator(folder)) {
        fs::create_hard_link(entry.path(), kept / entry.path().filename());
    }
}

void PutFilesBack(const fs::path &folder, const fs::path &kept) {
    Empty(folder);
    for (const auto &entry : fs::directory_iterator(kept)) {
        fs::create_hard_link(entry.path(), folder / entry.path().filename());
    }
}

struct PowerCutRow {
    const char *name;
    bool journalAhead;
    bool marks; // the new files carry their marks
    friend void PrintTo(const PowerCutRow &row, std::ostream *out) { *out << row.name; }
};

class PowerCutTest : public ::testing::TestWithParam<PowerCutRow> {
protected:
    void SetUp() override {
        marksRefused = !GetParam().marks;
        void *shared = ::mmap(nullptr, sizeof(SyncLog), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        syncLog = static_cast<SyncLog *>(shared);
    }
    void TearDown() override {
        ::munmap(syncLog, sizeof(SyncLog));
        syncLog = nullptr;
        marksRefused = false;
    }
};

TEST_P(PowerCutTest, WhatWasNotSyncedIsUndoneAtTheNextStart) {
    const bool journalAhead = GetParam().journalAhead;
    long killAt = 1;
    for (; killAt < 1000; ++killAt) {
        const FreshFolders fresh;
        syncLog->count = 0;
        if (!RunKilledAt(fresh.folders, killAt, journalAhead)) {
            break;
        }
        const fs::path journal = fresh.folders.state / kJournal;
        const std::size_t synced = SyncedSize(journal);
        const fs::path tavrel = fresh.scratch.path() / "kept";
        KeepFiles(fresh.folders.tavrel, tavrel);
        const auto state = FilesIn(fresh.folders.state);
        for (const auto &[what, name] : {std::pair{Unsynced::Kept, ""},
                                         {Unsynced::Lost, ", the journal's end lost"},
                                         {Unsynced::Torn, ", the journal's end torn"},
                                         {Unsynced::Zeroed, ", the journal's end zeroed"},
                                         {Unsynced::Garbled, ", the journal's end garbled"}}) {
            PutFilesBack(fresh.folders.tavrel, tavrel);
            PutBack(fresh.folders.state, state);
            if (const auto found = state.find(journal); found != state.end()) {
                testing::WriteBytes(journal, AfterPowerCut(found->second, synced, what));
            }
            ExpectSettled(fresh.folders, killAt, false, name);
        }
    }
    EXPECT_GT(killAt, 20);
    EXPECT_LT(killAt, 1000);
}

INSTANTIATE_TEST_SUITE_P(Journals, PowerCutTest,
                         ::testing::Values(PowerCutRow{"MadeAhead", true, true},
                                           PowerCutRow{"MadeWithTheFirstWrite", false, true},
                                           PowerCutRow{"AloneWithoutMarks", true, false}),
                         [](const auto &row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(Runs, CrashPointTest, ::testing::Values(false, true), [](const auto &row) {
    return row.param ? "ConverterChangeBetween" : "NothingBetween";
});

} // namespace
} // namespace tavrelpd
