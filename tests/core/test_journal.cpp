// The journal read back after the run that wrote it was cut short: whatever part of it a power
// cut or a stray write damaged, it never tells of a start-up content other than the one the run
// found, and a write begun stays one that may have reached the data file unless the journal
// says, whole and checked, that it did not.

#include "tavrelpd/journal.h"
#include "tavrelpd/write_record.h"

#include "named_case.h"
#include "outcome_printers.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScratchDirectory;
using testing::WriteBytes;

const std::string kStartUp = "; settings\r\ndescription=start-up\r\n";
const Fingerprint kOne = FingerprintOf("one\r\n");
const Fingerprint kTwo = FingerprintOf("two\r\n");
const FileIdentity kFirstFile{1, 2, 3};
const FileIdentity kSecondFile{1, 5, 3};

TEST(WriteRecordTest, ReadsBackWhatItWroteAndNothingDamaged) {
    const WriteRecord begun{RecordKind::Begun, kOne, kFirstFile};
    const std::string bytes = EncodeRecord(begun);
    ASSERT_EQ(bytes.size(), kRecordSize);
    EXPECT_EQ(DecodeRecord(bytes), begun);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        EXPECT_FALSE(DecodeRecord(flipped)) << "byte " << at << " flipped";
    }
    EXPECT_FALSE(DecodeRecord(std::string(kRecordSize, '\0')));
    EXPECT_FALSE(DecodeRecord(bytes.substr(0, kRecordSize - 1)));
}

// A journal of two writes: the first finished, the second begun and not heard of again.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        place_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        AppState state;
        state.writes.startUp = SharedText(std::string_view(kStartUp));
        state.writes.dataFileIs = kFirstFile;
        Journal journal(place_, "run.journal", "/home/user/Tavrel", state.writes);
        ASSERT_FALSE(journal.Before(kOne, kFirstFile, false));
        journal.After(true);
        ASSERT_FALSE(journal.Before(kTwo, kSecondFile, false));
        whole_ = ReadBytes("run.journal");
        startUpAt_ = whole_.find(kStartUp);
        ASSERT_NE(startUpAt_, std::string::npos);
    }
    void TearDown() override { ::close(place_); }

    FoundJournal ReadAs(const std::string &bytes) const {
        WriteBytes("run.journal", bytes);
        return ReadJournal(place_, "run.journal");
    }

    ScratchDirectory scratch_;
    int place_ = -1;
    std::string whole_;
    std::size_t startUpAt_ = 0;
};

TEST_F(JournalTest, IsTheUsersAloneAndReadsBackWhole) {
    struct stat info {};
    ASSERT_EQ(::stat("run.journal", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    const FoundJournal found = ReadAs(whole_);
    ASSERT_TRUE(std::holds_alternative<HotJournal>(found));
    const auto &hot = std::get<HotJournal>(found);
    EXPECT_EQ(hot.dataFolder, "/home/user/Tavrel");
    EXPECT_EQ(hot.writes.startUp, kStartUp);
    EXPECT_EQ(hot.writes.texts.written, kOne);
    EXPECT_EQ(hot.writes.texts.pending, kTwo);
    EXPECT_EQ(hot.writes.texts.pendingFile, kSecondFile);
    EXPECT_EQ(hot.writes.dataFileIs, kFirstFile);
}

// Damage to what comes before the records leaves no start-up content to trust: the journal is
// bad, and so kept for the user.
struct DamageCase : testing::NamedRow {
    std::function<std::string(std::string, std::size_t)> damage; // of the whole, the start-up at
    std::string why;
};

class JournalDamageTest : public JournalTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(JournalDamageTest, LeavesNoStartUpContentToTrust) {
    const FoundJournal found = ReadAs(GetParam().damage(whole_, startUpAt_));
    ASSERT_TRUE(std::holds_alternative<BadJournal>(found));
    EXPECT_NE(std::get<BadJournal>(found).reason.find(GetParam().why), std::string::npos)
        << std::get<BadJournal>(found).reason;
}

std::string Flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, JournalDamageTest,
    ::testing::Values(
        DamageCase{{"AByteOfTheStartUpContentFlipped"},
                   [](std::string bytes, std::size_t at) { return Flipped(bytes, at + 3); },
                   "fails its check"},
        DamageCase{{"AByteOfTheFolderFlipped"},
                   [](std::string bytes, std::size_t) { return Flipped(bytes, 30); },
                   "header fails its check"},
        DamageCase{{"CutInTheStartUpContent"},
                   [](std::string bytes, std::size_t at) { return bytes.substr(0, at + 5); },
                   "cut short"},
        DamageCase{{"CutInTheHeader"},
                   [](std::string bytes, std::size_t) { return bytes.substr(0, 24); },
                   "cut short"},
        DamageCase{{"NotAJournal"},
                   [](std::string, std::size_t) { return std::string("x"); },
                   "not a journal"}),
    testing::kRowName);

// What follows the last write begun was never synced: lost, torn, zeroed or garbled, the write
// still counts as one that may have reached the data file.
TEST_F(JournalTest, AWriteBegunStaysBegunWhateverFollowsIt) {
    const std::size_t afterFirst = whole_.size() - 2 * kRecordSize; // the first write's end
    const std::string firstBegun = whole_.substr(0, afterFirst);
    const std::string finished = whole_.substr(afterFirst, kRecordSize);
    for (const auto &[name, tail] : {std::pair<std::string, std::string>{"lost", ""},
                                     {"torn", finished.substr(0, 7)},
                                     {"zeroed", std::string(kRecordSize, '\0')},
                                     {"garbled", Flipped(finished, 0)},
                                     {"check garbled", Flipped(finished, kRecordSize - 1)}}) {
        const FoundJournal found = ReadAs(firstBegun + tail);
        ASSERT_TRUE(std::holds_alternative<HotJournal>(found)) << name;
        const auto &hot = std::get<HotJournal>(found);
        EXPECT_EQ(hot.writes.texts.pending, kOne) << name;
        EXPECT_TRUE(hot.writes.texts.MayHoldOwnText()) << name;
    }
}

// A journal made ahead reads back as one made with the first write; one made ahead and never
// written to undoes nothing; one asked to be made ahead only after the first write (the window
// drawn late) stays as that write made it.
TEST(JournalMadeAheadTest, ReadsBackAsOneMadeWithTheFirstWrite) {
    const ScratchDirectory scratch;
    const int place = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto made = [place](const std::string &name, bool ahead, bool written,
                              bool aheadAfter = false) {
        {
            AppState state;
            state.writes.startUp = SharedText(std::string_view(kStartUp));
            Journal journal(place, name, "/home/user/Tavrel", state.writes);
            if (ahead) {
                journal.MakeAhead();
            }
            if (written) {
                EXPECT_FALSE(journal.Before(kOne, kFirstFile, false));
            }
            if (aheadAfter) {
                journal.MakeAhead();
                journal.After(true);
                EXPECT_FALSE(journal.Before(kTwo, kSecondFile, false));
            }
        } // made whole, if it was made ahead, by the time it goes
        return ReadJournal(place, name);
    };
    const FoundJournal withTheWrite = made("with-the-write.journal", false, true);
    const FoundJournal ahead = made("ahead.journal", true, true);
    const FoundJournal unwritten = made("unwritten.journal", true, false);
    const FoundJournal aheadAfter = made("ahead-after.journal", false, true, true);
    ::close(place);
    EXPECT_EQ(ReadBytes("ahead.journal"), ReadBytes("with-the-write.journal"));
    ASSERT_TRUE(std::holds_alternative<HotJournal>(ahead));
    EXPECT_EQ(std::get<HotJournal>(ahead).writes.startUp, kStartUp);
    EXPECT_EQ(std::get<HotJournal>(ahead).writes.texts.pending, kOne);
    ASSERT_TRUE(std::holds_alternative<HotJournal>(aheadAfter));
    EXPECT_EQ(std::get<HotJournal>(aheadAfter).writes.texts.pending, kTwo);
    ASSERT_TRUE(std::holds_alternative<HotJournal>(unwritten));
    EXPECT_EQ(std::get<HotJournal>(unwritten).writes.startUp, kStartUp);
    EXPECT_FALSE(std::get<HotJournal>(unwritten).writes.texts.MayHoldOwnText());
}

} // namespace
} // namespace tavrelpd
