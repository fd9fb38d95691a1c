#include "tavrelpd/apply_description.h"

#include "outcome_printers.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

namespace tavrelpd {
namespace {

using testing::AllByteValues;
using testing::ReadBytes;
using testing::ScratchDirectory;
using testing::WriteBytes;

const std::string kMarker = "??//TavrelPD//??";

class ApplyDescriptionTest : public ::testing::Test {
protected:
    // Loads the working directory as the program does at start-up.
    void Load(const std::string &data, const std::string &layout) {
        WriteBytes("tavrel.dat", data);
        WriteBytes("TavrelPD.dat", layout);
        WriteBytes("TavrelPD.txt", "readme\r\n");
        std::string readme;
        ASSERT_TRUE(std::holds_alternative<Loaded>(LoadDataFiles(state_, readme)));
    }

    ScratchDirectory scratch_;
    AppState state_;
};

TEST_F(ApplyDescriptionTest, PutsTheDescriptionInTheMarkersPlace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AB" + kMarker + "CD\r\n", "ABHiCD\r\n"},
        {kMarker + "CD\r\n", "HiCD\r\n"},
        {"A" + kMarker + "B" + kMarker + "\r\n", "AHiB" + kMarker + "\r\n"},
        {"AB" + kMarker, "ABHi\r\n"},
    };
    for (const auto &[layout, expected] : cases) {
        Load("start\r\n", layout);
        EXPECT_TRUE(std::holds_alternative<Written>(ApplyDescription(state_, "Hi"))) << layout;
        EXPECT_EQ(ReadBytes("tavrel.dat"), expected) << layout;
        EXPECT_EQ(TextLessLineEnd(state_.txtData), TextLessLineEnd(expected));
        EXPECT_TRUE(state_.blnAppliedDscrptn);
    }
}

TEST_F(ApplyDescriptionTest, StartsEveryApplyFromTheTemplate) {
    Load("start\r\n", "[" + kMarker + "]\r\n");
    ASSERT_TRUE(std::holds_alternative<Written>(ApplyDescription(state_, "One")));
    ASSERT_TRUE(std::holds_alternative<Written>(ApplyDescription(state_, "Two")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "[Two]\r\n");
}

TEST_F(ApplyDescriptionTest, RejectedDescriptionChangesNothing) {
    Load("start\r\n", kMarker + "\r\n");
    ASSERT_TRUE(std::holds_alternative<Written>(ApplyDescription(state_, "One")));
    const AppState before = state_;

    EXPECT_EQ(ApplyDescription(state_, "a.b"), ApplyOutcome(InvalidCharacter{2}));
    EXPECT_EQ(ApplyDescription(state_, std::string(17, 'm')), ApplyOutcome(TooLong{102, 16, 1}));
    EXPECT_EQ(state_.txtData, before.txtData);
    EXPECT_EQ(ReadBytes("tavrel.dat"), "One\r\n");
}

TEST_F(ApplyDescriptionTest, TemplateWithoutTheMarkerIsNotWritten) {
    Load("start\r\n", "no marker here\r\n");

    EXPECT_TRUE(std::holds_alternative<BadTemplate>(ApplyDescription(state_, "Hi")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "start\r\n");
    EXPECT_FALSE(state_.blnAppliedDscrptn);
    EXPECT_EQ(state_.txtData, "no marker here\r\n");
}

TEST_F(ApplyDescriptionTest, MarkerIsMatchedCaseSensitively) {
    Load("start\r\n", "??//tavrelpd//??\r\n");
    EXPECT_TRUE(std::holds_alternative<BadTemplate>(ApplyDescription(state_, "Hi")));
}

// An empty description puts the start-up content back exactly, whatever its last bytes, and
// counts as an Apply, so the end of the run writes it once more.
TEST_F(ApplyDescriptionTest, EmptyDescriptionWritesTheStartUpContentBack) {
    for (const std::string &data : {std::string("a\r\n"), std::string("a\nb\n"), AllByteValues(),
                                    std::string(), std::string("x")}) {
        Load(data, kMarker + "\r\n");
        ASSERT_TRUE(std::holds_alternative<Written>(ApplyDescription(state_, "One")));

        EXPECT_TRUE(std::holds_alternative<Written>(ApplyDescription(state_, "")));
        EXPECT_EQ(ReadBytes("tavrel.dat"), data);
        EXPECT_EQ(state_.txtData, data);
        EXPECT_TRUE(state_.blnAppliedDscrptn);

        WriteBytes("tavrel.dat", "changed");
        EXPECT_TRUE(std::holds_alternative<Written>(RestoreDataFile(state_)));
        EXPECT_EQ(ReadBytes("tavrel.dat"), data);
    }
}

TEST_F(ApplyDescriptionTest, AllByteValuesAroundTheMarkerPassThrough) {
    Load(AllByteValues(), AllByteValues() + kMarker + AllByteValues());
    ASSERT_TRUE(std::holds_alternative<Written>(ApplyDescription(state_, "Hi")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), AllByteValues() + "Hi" + AllByteValues() + "\r\n");

    ASSERT_TRUE(std::holds_alternative<Written>(RestoreDataFile(state_)));
    EXPECT_EQ(ReadBytes("tavrel.dat"), AllByteValues());
}

// A failed write leaves the state describing the file that is still on disk.
TEST_F(ApplyDescriptionTest, FailedWriteIsReportedAndChangesNothing) {
    Load("start\r\n", kMarker + "\r\n");
    ASSERT_TRUE(std::holds_alternative<Written>(ApplyDescription(state_, "One")));
    std::filesystem::remove("tavrel.dat");
    std::filesystem::create_directory("tavrel.dat");
    const std::string before = state_.txtData;

    for (const std::string description : {"Two", ""}) {
        const ApplyOutcome outcome = ApplyDescription(state_, description);
        const auto *failed = std::get_if<WriteFailed>(&outcome);
        ASSERT_NE(failed, nullptr) << description;
        EXPECT_FALSE(failed->reason.empty());
        EXPECT_EQ(state_.txtData, before);
    }
    EXPECT_EQ(scratch_.Names(),
              (std::vector<std::string>{"TavrelPD.dat", "TavrelPD.txt", "tavrel.dat"}));
}

TEST_F(ApplyDescriptionTest, FailedFirstWriteLeavesNothingToRestore) {
    Load("start\r\n", kMarker + "\r\n");
    std::filesystem::remove("tavrel.dat");
    std::filesystem::create_directory("tavrel.dat");

    EXPECT_TRUE(std::holds_alternative<WriteFailed>(ApplyDescription(state_, "Hi")));
    EXPECT_FALSE(state_.blnAppliedDscrptn);
    EXPECT_TRUE(std::holds_alternative<Untouched>(RestoreDataFile(state_)));
}

TEST_F(ApplyDescriptionTest, LargeTemplateAndLongDescription) {
    const std::string filler(50 * 1024, 'f');
    Load("start\r\n", filler + kMarker + filler + "\r\n");

    EXPECT_TRUE(std::holds_alternative<TooLong>(ApplyDescription(state_, std::string(40000, 'a'))));
    ASSERT_TRUE(std::holds_alternative<Written>(ApplyDescription(state_, "Hi")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), filler + "Hi" + filler + "\r\n");
}

} // namespace
} // namespace tavrelpd
