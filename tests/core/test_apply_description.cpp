#include "tavrelpd/apply_description.h"
#include "tavrelpd/text_bytes.h"

#include "child_process.h"
#include "named_case.h"
#include "outcome_printers.h"
#include "process_status.h"
#include "program_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <sys/resource.h>

namespace tavrelpd {
namespace {

using testing::AllByteValues;
using testing::ReadBytes;
using testing::ScratchDirectory;
using testing::WriteBytes;

const std::string kMarker = "?\?//TavrelPD//?\?";

// A folder with these files, loaded as the program loads it at start-up.
AppState Loaded(const std::string &data, const std::string &pattern) {
    testing::WriteProgramFolder(data, pattern, "readme\r\n");
    AppState state;
    std::string readme;
    EXPECT_TRUE(std::holds_alternative<tavrelpd::Loaded>(LoadDataFiles(state, readme)));
    return state;
}

bool IsWritten(const ApplyOutcome &outcome) {
    return std::holds_alternative<Written>(outcome);
}

// A filled template is joined from the template's bytes and bytes of its own (the description,
// the line end): at every length around where a string's inner buffer gives way to one of its
// own, what is written, and what the data view shows, is the description and nothing else.
TEST(ApplyDescriptionTest, WritesDescriptionsOfEveryLengthExactly) {
    ScratchDirectory scratch;
    const std::string pattern = "head\r\n" + kMarker + "\r\ntail\r\n";
    for (const std::size_t length : {1, 13, 14, 15, 16, 29, 30, 31, 50}) {
        AppState state = Loaded("; start-up\r\n", pattern);
        const std::string description(length, 'i');
        ASSERT_TRUE(IsWritten(ApplyDescription(state, description))) << length;
        const std::string expected = "head\r\n" + description + "\r\ntail\r\n";
        EXPECT_EQ(ReadBytes("tavrel.dat"), expected) << length;
        EXPECT_EQ(state.txtData.view(), expected) << length;
    }
}

TEST(ApplyDescriptionTest, PutsTheDescriptionInTheMarkersPlace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AB" + kMarker + "CD\r\n", "ABHiCD\r\n"},
        {kMarker + "CD\r\n", "HiCD\r\n"},
        {"A" + kMarker + "B" + kMarker + "\r\n", "AHiB" + kMarker + "\r\n"},
        {"AB" + kMarker, "ABHi\r\n"},
        {"AB" + kMarker + "\n", "ABHi\r\n"},
    };
    for (const auto &[pattern, expected] : cases) {
        ScratchDirectory scratch;
        AppState state = Loaded("start\r\n", pattern);
        EXPECT_TRUE(IsWritten(ApplyDescription(state, "Hi"))) << pattern;
        EXPECT_EQ(ReadBytes("tavrel.dat"), expected) << pattern;
        EXPECT_EQ(state.txtData, expected);
        EXPECT_TRUE(state.blnAppliedDscrptn());
    }
}

struct LineEndCase : testing::NamedRow {
    std::string after; // the template's bytes after the marker
    std::string written;
};

class LineEndRuleTest : public ::testing::TestWithParam<LineEndCase> {};

// Whatever the template ends in, the file ends in exactly one CR LF and keeps every content byte,
// and the working text is then exactly what the file holds.
TEST_P(LineEndRuleTest, EndsTheFileInOneLineEnd) {
    ScratchDirectory scratch;
    AppState state = Loaded("start\r\n", "AB" + kMarker + GetParam().after);
    EXPECT_TRUE(IsWritten(ApplyDescription(state, "Hi")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "ABHi" + GetParam().written);
    EXPECT_EQ(state.txtData, "ABHi" + GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, LineEndRuleTest,
    ::testing::Values(LineEndCase{{"CrLf"}, "a\r\nb\r\n", "a\r\nb\r\n"},
                      LineEndCase{{"LfOnly"}, "a\nb\n", "a\nb\r\n"},
                      LineEndCase{{"LoneCr"}, "a\rb\r", "a\rb\r\n"},
                      LineEndCase{{"NoLineEnd"}, "ab", "ab\r\n"},
                      LineEndCase{{"LfInside"}, "a\nb", "a\nb\r\n"},
                      // The last two bytes go where both are line-end bytes, whatever their order.
                      LineEndCase{{"LfCr"}, "CD\n\r", "CD\r\n"},
                      LineEndCase{{"LfLf"}, "CD\n\n", "CD\r\n"},
                      LineEndCase{{"CrCr"}, "CD\r\r", "CD\r\n"},
                      LineEndCase{{"OnlyTheLastTwoGo"}, "x\r\n\r", "x\r\r\n"},
                      LineEndCase{{"AllByteValues"}, AllByteValues(), AllByteValues() + "\r\n"},
                      LineEndCase{{"Empty"}, "", "\r\n"}, LineEndCase{{"OneByte"}, "x", "x\r\n"},
                      LineEndCase{{"OnlyALineEnd"}, "\n", "\r\n"}),
    testing::kRowName);

TEST(ApplyDescriptionTest, StartsEveryApplyFromTheTemplate) {
    ScratchDirectory scratch;
    AppState state = Loaded("start\r\n", "[" + kMarker + "]\r\n");
    ASSERT_TRUE(IsWritten(ApplyDescription(state, "One")));
    ASSERT_TRUE(IsWritten(ApplyDescription(state, "Two")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "[Two]\r\n");
}

TEST(ApplyDescriptionTest, RejectedDescriptionChangesNothing) {
    ScratchDirectory scratch;
    AppState state = Loaded("start\r\n", kMarker + "\r\n");
    ASSERT_TRUE(IsWritten(ApplyDescription(state, "One")));
    const AppState before = state;

    EXPECT_EQ(ApplyDescription(state, "a.b"), ApplyOutcome(InvalidCharacter{2}));
    EXPECT_EQ(ApplyDescription(state, std::string(17, 'm')), ApplyOutcome(TooLong{102, 16, 1}));
    EXPECT_EQ(state.txtData, before.txtData);
    EXPECT_EQ(ReadBytes("tavrel.dat"), "One\r\n");
}

TEST(ApplyDescriptionTest, TemplateWithoutTheMarkerIsNotWritten) {
    ScratchDirectory scratch;
    AppState state = Loaded("start\r\n", "no marker here\r\n");

    EXPECT_TRUE(std::holds_alternative<BadTemplate>(ApplyDescription(state, "Hi")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "start\r\n");
    EXPECT_FALSE(state.blnAppliedDscrptn());
    EXPECT_EQ(state.txtData, "no marker here\r\n");
}

TEST(ApplyDescriptionTest, MarkerIsMatchedCaseSensitively) {
    ScratchDirectory scratch;
    AppState state = Loaded("start\r\n", "?\?//tavrelpd//?\?\r\n");
    EXPECT_TRUE(std::holds_alternative<BadTemplate>(ApplyDescription(state, "Hi")));
}

// An empty description puts the start-up content back exactly, whatever its last bytes, and
// counts as an Apply, so the end of the run writes it once more; the first Apply here is made
// in one row and not in the other, so that each row sees the flag set by the empty one alone.
TEST(ApplyDescriptionTest, EmptyDescriptionWritesTheStartUpContentBack) {
    for (const std::string &data : {std::string("a\r\n"), std::string("a\nb\n"), AllByteValues(),
                                    std::string(), std::string("x")}) {
        for (const bool appliedBefore : {false, true}) {
            ScratchDirectory scratch;
            AppState state = Loaded(data, kMarker + "\r\n");
            if (appliedBefore) {
                ASSERT_TRUE(IsWritten(ApplyDescription(state, "One")));
            }

            EXPECT_TRUE(IsWritten(ApplyDescription(state, "")));
            EXPECT_EQ(ReadBytes("tavrel.dat"), data);
            EXPECT_EQ(state.txtData, data);
            EXPECT_TRUE(state.blnAppliedDscrptn());

            EXPECT_FALSE(std::holds_alternative<WriteFailed>(RestoreDataFile(state)));
            EXPECT_EQ(ReadBytes("tavrel.dat"), data);
        }
    }
}

TEST(ApplyDescriptionTest, AllByteValuesAroundTheMarkerPassThrough) {
    ScratchDirectory scratch;
    AppState state = Loaded(AllByteValues(), AllByteValues() + kMarker + AllByteValues());
    ASSERT_TRUE(IsWritten(ApplyDescription(state, "Hi")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), AllByteValues() + "Hi" + AllByteValues() + "\r\n");

    ASSERT_TRUE(std::holds_alternative<Written>(RestoreDataFile(state)));
    EXPECT_EQ(ReadBytes("tavrel.dat"), AllByteValues());
}

// A failed write leaves the state describing the file that is still on disk.
TEST(ApplyDescriptionTest, FailedWriteIsReportedAndChangesNothing) {
    ScratchDirectory scratch;
    AppState state = Loaded("start\r\n", kMarker + "\r\n");
    ASSERT_TRUE(IsWritten(ApplyDescription(state, "One")));
    std::filesystem::remove("tavrel.dat");
    std::filesystem::create_directory("tavrel.dat");
    const AppState before = state;

    for (const std::string description : {"Two", ""}) {
        const ApplyOutcome outcome = ApplyDescription(state, description);
        const auto *failed = std::get_if<WriteFailed>(&outcome);
        ASSERT_NE(failed, nullptr) << description;
        EXPECT_FALSE(failed->reason.empty());
        EXPECT_EQ(state.txtData, before.txtData);
        EXPECT_EQ(state.writes.texts.written, before.writes.texts.written);
    }
    EXPECT_EQ(scratch.Names(),
              (std::vector<std::string>{"TavrelPD.dat", "TavrelPD.txt", "tavrel.dat"}));
}

TEST(ApplyDescriptionTest, FailedFirstWriteLeavesNothingToRestore) {
    ScratchDirectory scratch;
    AppState state = Loaded("start\r\n", kMarker + "\r\n");
    std::filesystem::remove("tavrel.dat");
    std::filesystem::create_directory("tavrel.dat");

    EXPECT_TRUE(std::holds_alternative<WriteFailed>(ApplyDescription(state, "Hi")));
    EXPECT_FALSE(state.blnAppliedDscrptn());
    EXPECT_TRUE(std::holds_alternative<Untouched>(RestoreDataFile(state)));
}

TEST(ApplyDescriptionTest, LargeTemplateAndLongDescription) {
    ScratchDirectory scratch;
    const std::string filler(50 * 1024, 'f');
    AppState state = Loaded("start\r\n", filler + kMarker + filler + "\r\n");

    EXPECT_TRUE(std::holds_alternative<TooLong>(ApplyDescription(state, std::string(40000, 'a'))));
    ASSERT_TRUE(IsWritten(ApplyDescription(state, "Hi")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), filler + "Hi" + filler + "\r\n");
}

// Texts of about the size where their memory comes from another source are made, filled and
// given back whole, each from where it came.
TEST(ApplyDescriptionTest, TextsAroundTheLargeSizeAreMadeAndFreed) {
    constexpr std::size_t kLarge = std::size_t{2} << 20;
    EXPECT_TRUE(testing::RunInChild([] {
        for (const std::size_t size : {kLarge - 1, kLarge, kLarge + 1}) {
            TextBytes text = TextBytes::ForOverwrite(size);
            std::fill_n(text.data(), size - 1, 'x');
            text.data()[size - 1] = 'y';
            const TextBytes copy(text.view());
            if (copy.size() != size || copy.view().back() != 'y') {
                return false;
            }
        }
        std::string after(1 << 16, 'z'); // the usual heap is whole afterwards
        return after.back() == 'z';
    }));
}

// The address space this process takes now, in bytes.
std::size_t AddressSpace() {
    return testing::StatusBytes("VmSize:");
}

// Running out of memory part way through an Apply must leave the old file on disk and the state
// as it was: the new text is built whole before the file is touched.
// An Apply writes the filled template from the template's own bytes: with room for half of it,
// it writes whole. Only putting the working text together in one buffer, for the data view, runs
// out of memory, and says so instead of failing.
TEST(ApplyDescriptionTest, WritesALargeTemplateWithoutACopyOfIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer takes more address space than any limit leaves";
#endif
    ScratchDirectory scratch;
    constexpr std::size_t kHalf = 32 << 20;
    const std::string filler(kHalf, 'f');
    AppState state = Loaded("start\r\n", filler + kMarker + filler + "\r\n");
    const bool written = testing::RunInChild([&state] {
        const rlim_t room = AddressSpace() + kHalf;
        const rlimit limit{room, room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return false;
        }
        const ApplyOutcome outcome = ApplyDescription(state, "Hi");
        return IsWritten(outcome) && state.blnAppliedDscrptn() && !state.txtData.TryView();
    });
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadBytes("tavrel.dat"), filler + "Hi" + filler + "\r\n");
    EXPECT_EQ(scratch.Names(),
              (std::vector<std::string>{"TavrelPD.dat", "TavrelPD.txt", "tavrel.dat"}));
}

} // namespace
} // namespace tavrelpd
