#include "tavrelpd/fingerprint.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrelpd {
namespace {

// XXH64's published values: short texts, and one long enough to take the four-lane path.
TEST(FingerprintTest, MatchesThePublishedHashes) {
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"", 0xEF46DB3751D8E999ULL},
        {"a", 0xD24EC4F1A98C6E5BULL},
        {"abc", 0x44BC2CF5AD770999ULL},
        {"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1ULL},
    };
    for (const auto &[text, hash] : cases) {
        EXPECT_EQ(FingerprintOf(text), (Fingerprint{text.size(), hash})) << text;
    }
}

// A file is fingerprinted as it is read, in pieces of any size: the result is the same.
TEST(FingerprintTest, PiecesGiveTheWholesFingerprint) {
    std::string text;
    for (int index = 0; index < 1000; ++index) {
        text.push_back(static_cast<char>(index * 7));
    }
    for (const std::size_t piece : {1U, 3U, 31U, 32U, 33U, 64U, 999U}) {
        Fingerprinter fingerprinter;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            fingerprinter.Add(std::string_view(text).substr(at, piece));
        }
        EXPECT_EQ(fingerprinter.Done(), FingerprintOf(text)) << piece;
    }
    EXPECT_NE(FingerprintOf(text), FingerprintOf(text.substr(1) + text[0]));
}

} // namespace
} // namespace tavrelpd
