#include "tavrelpd/data_files.h"

#include "child_process.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

namespace tavrelpd {
namespace {

using testing::AllByteValues;
using testing::ReadBytes;
using testing::ScratchDirectory;
using testing::WriteBytes;

const std::string kData = "Tavrel data\r\nline two\r\n";
const std::string kTemplate = "head\r\n??//TavrelPD//??\r\ntail\r\n";
const std::string kReadme = "About this program\r\n";

void WriteAllThree() {
    WriteBytes("tavrel.dat", kData);
    WriteBytes("TavrelPD.dat", kTemplate);
    WriteBytes("TavrelPD.txt", kReadme);
}

TEST(LoadDataFilesTest, ReadsAllThreeFiles) {
    ScratchDirectory scratch;
    WriteAllThree();
    AppState state;
    std::string readme;

    EXPECT_TRUE(std::holds_alternative<Loaded>(LoadDataFiles(state, readme)));
    EXPECT_EQ(state.txtTavrel, kData);
    EXPECT_EQ(state.txtTavrelPD, kTemplate);
    EXPECT_EQ(readme, kReadme);
    EXPECT_EQ(state.txtData, kData);
    EXPECT_EQ(state.txtOldDscrptn, "??//TavrelPD//??");
}

struct LoadFailureCase {
    std::string name;
    std::string broken; // the file that is a directory or absent
    bool asDirectory;
    bool dataRead;
    bool templateRead;
};

void PrintTo(const LoadFailureCase &testCase, std::ostream *out) {
    *out << testCase.name;
}

class LoadFailureTest : public ::testing::TestWithParam<LoadFailureCase> {};

// The load stops at the first file that cannot be read: what came before stays, nothing after it
// is read, and txtData stays empty.
TEST_P(LoadFailureTest, StopsAtTheFirstUnreadableFile) {
    const LoadFailureCase &test = GetParam();
    ScratchDirectory scratch;
    WriteAllThree();
    std::filesystem::remove(test.broken);
    if (test.asDirectory) {
        std::filesystem::create_directory(test.broken);
    }
    AppState state;
    std::string readme;

    EXPECT_EQ(LoadDataFiles(state, readme), LoadResult(LoadFailure{test.broken}));
    EXPECT_EQ(state.strNoFile, test.broken);
    EXPECT_EQ(state.txtTavrel, test.dataRead ? kData : "");
    EXPECT_EQ(state.txtTavrelPD, test.templateRead ? kTemplate : "");
    EXPECT_EQ(readme, "");
    EXPECT_EQ(state.txtData, "");
    EXPECT_EQ(state.txtOldDscrptn, "??//TavrelPD//??");
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, LoadFailureTest,
    ::testing::Values(LoadFailureCase{"DataMissing", "tavrel.dat", false, false, false},
                      LoadFailureCase{"DataIsADirectory", "tavrel.dat", true, false, false},
                      LoadFailureCase{"TemplateMissing", "TavrelPD.dat", false, true, false},
                      LoadFailureCase{"ReadmeMissing", "TavrelPD.txt", false, true, true},
                      LoadFailureCase{"ReadmeIsADirectory", "TavrelPD.txt", true, true, true}),
    [](const auto &testCase) { return testCase.param.name; });

TEST(TextLessLineEndTest, DropsOnlyTheFinalLineEnd) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ab\r\n", "ab"}, {"ab\n", "ab"}, {"ab\r", "ab"},   {"ab", "ab"},           {"", ""},
        {"a", "a"},       {"\r\n", ""},   {"a\n\r", "a\n"}, {"a\r\n\r\n", "a\r\n"},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(TextLessLineEnd(text), expected) << "text of " << text.size() << " bytes";
    }
}

struct WriteCase {
    std::string name;
    std::string text;
    std::string written;
};

void PrintTo(const WriteCase &testCase, std::ostream *out) {
    *out << testCase.name;
}

class WriteDataFileTest : public ::testing::TestWithParam<WriteCase> {};

// Whatever the text ends in, the file ends in exactly one CR LF and keeps every content byte.
TEST_P(WriteDataFileTest, EndsTheFileInOneLineEnd) {
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", "old");

    EXPECT_TRUE(std::holds_alternative<Written>(WriteDataFile(GetParam().text)));
    EXPECT_EQ(ReadBytes("tavrel.dat"), GetParam().written);
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"tavrel.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WriteDataFileTest,
    ::testing::Values(WriteCase{"CrLf", "a\r\nb\r\n", "a\r\nb\r\n"},
                      WriteCase{"LfOnly", "a\nb\n", "a\nb\r\n"},
                      WriteCase{"LoneCr", "a\rb\r", "a\rb\r\n"},
                      WriteCase{"NoLineEnd", "ab", "ab\r\n"},
                      WriteCase{"AllByteValues", AllByteValues(), AllByteValues() + "\r\n"},
                      WriteCase{"Empty", "", "\r\n"}, WriteCase{"OneByte", "x", "x\r\n"}),
    [](const auto &testCase) { return testCase.param.name; });

// A text in pieces follows the same rule as one whole, wherever the pieces split its line end.
TEST(WriteDataFileTest, TextInPiecesEndsAsTheWholeText) {
    ScratchDirectory scratch;
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
        {{"a\r", "\n"}, "a\r\n"},       {{"a", "\r", "\n", ""}, "a\r\n"},
        {{"a\r\n", "", ""}, "a\r\n"},   {{"a", "\n"}, "a\r\n"},
        {{"a\n", "b"}, "a\nb\r\n"},     {{"", ""}, "\r\n"},
        {{"x", "\r\n\r"}, "x\r\n\r\n"},
    };
    for (const auto &[pieces, written] : cases) {
        ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile(pieces)));
        EXPECT_EQ(ReadBytes("tavrel.dat"), written);
    }
}

TEST(WriteDataFileTest, CreatesAMissingFile) {
    ScratchDirectory scratch;
    EXPECT_TRUE(std::holds_alternative<Written>(WriteDataFile("new\r\n")));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "new\r\n");
}

TEST(WriteDataFileTest, KeepsThePermissionBits) {
    ScratchDirectory scratch;
    WriteBytes("tavrel.dat", "old");
    std::filesystem::permissions("tavrel.dat", std::filesystem::perms(0640));

    ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile("new")));
    EXPECT_EQ(std::filesystem::status("tavrel.dat").permissions(), std::filesystem::perms(0640));
}

// The converter may be pointed at its data through a link; the link must stay one.
TEST(WriteDataFileTest, ReplacesTheTargetOfALink) {
    ScratchDirectory scratch;
    std::filesystem::create_directory("real");
    WriteBytes("real/data.dat", "old");
    std::filesystem::create_symlink("real/data.dat", "tavrel.dat");

    ASSERT_TRUE(std::holds_alternative<Written>(WriteDataFile("new")));
    EXPECT_TRUE(std::filesystem::is_symlink("tavrel.dat"));
    EXPECT_EQ(ReadBytes("real/data.dat"), "new\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("real"), {}), 1);
}

struct StartUpCase {
    std::string name;
    std::string content;
};

void PrintTo(const StartUpCase &testCase, std::ostream *out) {
    *out << testCase.name;
}

class RestoreDataFileTest : public ::testing::TestWithParam<StartUpCase> {};

// However the start-up data ends, it comes back exactly as it was read.
TEST_P(RestoreDataFileTest, WritesTheStartUpContentBackByteForByte) {
    ScratchDirectory scratch;
    AppState state;
    state.txtTavrel = GetParam().content;
    state.blnAppliedDscrptn = true;
    WriteBytes("tavrel.dat", "written by an Apply\r\n");

    EXPECT_TRUE(std::holds_alternative<Written>(RestoreDataFile(state)));
    EXPECT_EQ(ReadBytes("tavrel.dat"), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(StartUpContents, RestoreDataFileTest,
                         ::testing::Values(StartUpCase{"CrLf", "a\r\nb\r\n"},
                                           StartUpCase{"LfOnly", "a\nb\n"},
                                           StartUpCase{"NoLineEnd", "no line end"},
                                           StartUpCase{"AllByteValues", AllByteValues()},
                                           StartUpCase{"Empty", ""}, StartUpCase{"OneByte", "x"}),
                         [](const auto &testCase) { return testCase.param.name; });

TEST(RestoreDataFileTest, LeavesTheFileAloneWithoutAnApply) {
    ScratchDirectory scratch;
    AppState state;
    state.txtTavrel = "start-up\r\n";
    WriteBytes("tavrel.dat", "changed by someone else");

    EXPECT_TRUE(std::holds_alternative<Untouched>(RestoreDataFile(state)));
    EXPECT_EQ(ReadBytes("tavrel.dat"), "changed by someone else");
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

    const std::string kOld = "old content\r\n";
    ScratchDirectory scratch_;
};

TEST_F(WriteFaultTest, FileSystemFullDuringTheWrite) {
    const bool failed = testing::RunInChild([] {
        const rlimit limit{4096, 4096};
        std::signal(SIGXFSZ, SIG_IGN);
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
               FailsWithAReason(WriteDataFile(std::string(64 * 1024, 'x')));
    });
    EXPECT_TRUE(failed);
    ExpectOldFileIntact();
}

TEST_F(WriteFaultTest, FileTheUserMayNotWrite) {
    std::filesystem::permissions(scratch_.path(), std::filesystem::perms::all);
    std::filesystem::permissions("tavrel.dat", std::filesystem::perms(0444));
    const bool failed = testing::RunInChild(
        [] { return testing::DropPrivileges() && FailsWithAReason(WriteDataFile("new")); });
    EXPECT_TRUE(failed);
    EXPECT_EQ(std::filesystem::status("tavrel.dat").permissions(), std::filesystem::perms(0444));
    ExpectOldFileIntact();
}

TEST_F(WriteFaultTest, DirectoryTheUserMayNotWrite) {
    std::filesystem::permissions("tavrel.dat", std::filesystem::perms(0666));
    std::filesystem::permissions(scratch_.path(), std::filesystem::perms(0555));
    const bool failed = testing::RunInChild(
        [] { return testing::DropPrivileges() && FailsWithAReason(WriteDataFile("new")); });
    std::filesystem::permissions(scratch_.path(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(failed);
    ExpectOldFileIntact();
}

} // namespace
} // namespace tavrelpd
