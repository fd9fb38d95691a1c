#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <variant>

namespace tavrelpd {

// The characters of the calculator shells' proportional font: entry k holds those k + 1 units
// wide. No other character can be shown, so no other is allowed in a description.
inline constexpr std::array<std::string_view, 6> strWidthClasses = {
    " ", "iI|:!", "flst", "abcdeghjknopqruvxyABCDEFHJLOPRSTUVXYZ0123456789", "zGKNQ", "mwMW",
};

inline constexpr std::size_t kWidthLimit = 100;

struct Fits {
    std::size_t total;
    friend bool operator==(const Fits &, const Fits &) = default;
};
struct InvalidCharacter {
    std::size_t position; // 1-based
    friend bool operator==(const InvalidCharacter &, const InvalidCharacter &) = default;
};
// selStart (0-based) and selLength mark the part that would not fit, were all characters equally
// wide: an estimate for the user to look at, not the exact point where the limit is passed.
struct TooLong {
    std::size_t total;
    std::size_t selStart;
    std::size_t selLength;
    friend bool operator==(const TooLong &, const TooLong &) = default;
};
using MeasureResult = std::variant<Fits, InvalidCharacter, TooLong>;

// The width of a character in units, or 0 for one that the shells' font does not have.
std::size_t CharacterWidth(char character);

// Measures a non-empty description. Every character is checked before the limit, so an invalid
// character is reported even in a description that is too wide.
MeasureResult MeasureDescription(std::string_view text);

} // namespace tavrelpd
