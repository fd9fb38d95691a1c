/*
 * Checks how MeasureDescription adds up character widths and which part of a text it reports once
 * the total passes 100 units. The table rows run through one parameterised test and spell out the
 * widths as plain totals. The second test reads its widths from strWidthClasses itself, so a
 * character moved to another entry still passes there and only the rows catch it.
 */
#include "tavrelpd/width_measure.h"

#include "named_case.h"
#include "outcome_printers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavrelpd {
namespace {

struct MeasureCase : testing::NamedRow {
    std::string text;
    MeasureResult expected;
};

class MeasureDescriptionTest : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(MeasureDescriptionTest, GivesTheExpectedResult) {
    EXPECT_EQ(MeasureDescription(GetParam().text), GetParam().expected);
}

// An invalid character's position counts from 1, while selStart is the number of characters that
// still fit: seventeen m make 17 * 6 = 102, sixteen take 96, so the selection starts at 16 and
// covers 1. A total of exactly 100 fits. An invalid character is reported even after text already
// over the limit, as with the ? behind thirty W.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, MeasureDescriptionTest,
    ::testing::Values(
        MeasureCase{{"HelloWorld"}, "Hello world", Fits{40}},
        MeasureCase{{"TwoUnitCharacters"}, "iI|:!", Fits{10}},
        MeasureCase{{"ThreeUnitLetters"}, "flst", Fits{12}},
        MeasureCase{{"FourUnitSmallLetters"}, "abcdeghjknopqruvxy", Fits{72}},
        MeasureCase{{"FourUnitCapitals"}, "ABCDEFHJLOPRSTUVXYZ", Fits{76}},
        MeasureCase{{"FourUnitDigits"}, "0123456789", Fits{40}},
        MeasureCase{{"FiveUnitLetters"}, "zGKNQ", Fits{25}},
        MeasureCase{{"SixUnitLetters"}, "mwMW", Fits{24}},
        MeasureCase{{"SixteenM"}, std::string(16, 'm'), Fits{96}},
        MeasureCase{{"SeventeenM"}, std::string(17, 'm'), TooLong{102, 16, 1}},
        MeasureCase{{"ExactlyOneHundred"}, std::string(16, 'm') + "a", Fits{100}},
        MeasureCase{{"FullStop"}, "a.b", InvalidCharacter{2}},
        MeasureCase{{"InitialText"}, "Enter your program description here", TooLong{123, 28, 7}},
        MeasureCase{{"HundredSpaces"}, std::string(100, ' '), Fits{100}},
        MeasureCase{{"HundredAndOneSpaces"}, std::string(101, ' '), TooLong{101, 100, 1}},
        MeasureCase{{"InvalidWinsOverLength"}, std::string(30, 'W') + "?", InvalidCharacter{31}},
        MeasureCase{{"CaseMatters"}, "zZ", Fits{9}},
        MeasureCase{{"Tab"}, "a\tb", InvalidCharacter{2}},
        MeasureCase{{"HighByte"}, "caf\xE9", InvalidCharacter{4}},
        MeasureCase{{"NulByte"}, std::string("ab\0c", 4), InvalidCharacter{3}},
        MeasureCase{{"BeyondSixteenBits"}, std::string(40000, 'a'), TooLong{160000, 25, 39975}},
        MeasureCase{
            {"TotalBeyondSixteenBits"}, std::string(70000, 'm'), TooLong{420000, 16, 69984}}),
    testing::kRowName);

// Every one of the 256 byte values: the 66 listed characters have the width of their entry, and
// nothing else is accepted, whatever the signedness of char makes of the high half.
TEST(WidthTableTest, AcceptsExactlyTheListedCharacters) {
    std::set<char> listed;
    for (std::size_t entry = 0; entry < strWidthClasses.size(); ++entry) {
        for (const char character : strWidthClasses[entry]) {
            EXPECT_TRUE(listed.insert(character).second) << "listed twice: " << character;
            // Index 0 holds the one-unit characters, so the width is the index plus one: m, at
            // index 5, gives Fits{6}.
            EXPECT_EQ(MeasureDescription(std::string(1, character)),
                      MeasureResult(Fits{entry + 1}));
        }
    }
    EXPECT_EQ(listed.size(), 66U);
    // The counter is an int because a char cannot reach 256, and the loop would never end.
    for (int value = 0; value < 256; ++value) {
        const char character = static_cast<char>(value);
        if (!listed.contains(character)) {
            EXPECT_EQ(MeasureDescription(std::string(1, character)),
                      MeasureResult(InvalidCharacter{1}))
                << "byte " << value;
        }
    }
}

} // namespace
} // namespace tavrelpd
