#include "tavrelpd/fingerprint.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrelpd {
namespace {

// XXH64's values, as its own tool gives them: short texts, tails of whole 8-byte words, and texts
// long enough to take the four-lane path, with and without such a tail.
TEST(FingerprintTest, MatchesThePublishedHashes) {
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"", 0xEF46DB3751D8E999ULL},
        {"a", 0xD24EC4F1A98C6E5BULL},
        {"abc", 0x44BC2CF5AD770999ULL},
        {"abcdefgh", 0x3AD351775B4634B7ULL},
        {"abcdefghijklmnopqrstuvwx", 0x0BEC95E34669983BULL},
        {"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1ULL},
        {"Nobody inspects the spammish repetition!", 0xE47E9A81618EDB79ULL},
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
