/*
 * Prints an outcome as its type name and figures, so a failed comparison reads like the expected
 * value in a test, such as TooLong(102, 16, 1). The overloads must stay in the namespace of their
 * types to be found.
 */
#pragma once

// Readable failure messages for the core's outcomes; gtest finds these by argument lookup.

#include "tavrelpd/apply_description.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tavrelpd {

inline void PrintTo(const Fits &fits, std::ostream *out) {
    *out << "Fits(" << fits.total << ")";
}

inline void PrintTo(const InvalidCharacter &invalid, std::ostream *out) {
    *out << "InvalidCharacter(" << invalid.position << ")";
}

inline void PrintTo(const TooLong &tooLong, std::ostream *out) {
    *out << "TooLong(" << tooLong.total << ", " << tooLong.selStart << ", " << tooLong.selLength
         << ")";
}

// Going through std::string gives GoogleTest's quoted form, with unprintable bytes escaped.
inline void PrintTo(const SharedText &text, std::ostream *out) {
    *out << ::testing::PrintToString(std::string(text.view()));
}

inline void PrintTo(const WriteFailed &failed, std::ostream *out) {
    *out << "WriteFailed(" << failed.reason << ")";
}

} // namespace tavrelpd
