/*
 * Sums per-character widths from a table built at compile time, stopping at the first character
 * without a width, and turns a total over the limit into a range to select.
 */
#include "tavrelpd/width_measure.h"

#include <cmath>

namespace tavrelpd {
namespace {

using WidthTable = std::array<unsigned char, 256>;

constexpr WidthTable BuildWidthTable() {
    WidthTable widths{};
    for (std::size_t entry = 0; entry < strWidthClasses.size(); ++entry) {
        for (const char character : strWidthClasses[entry]) {
            // Stored as entry + 1, so that 0 is left to mean a character in no class.
            widths[static_cast<unsigned char>(character)] = static_cast<unsigned char>(entry + 1);
        }
    }
    return widths;
}

constexpr WidthTable kWidths = BuildWidthTable();

} // namespace

std::size_t CharacterWidth(char character) {
    return kWidths[static_cast<unsigned char>(character)];
}

MeasureResult MeasureDescription(std::string_view text) {
    std::size_t total = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const std::size_t width = CharacterWidth(text[index]);
        if (width == 0) {
            // Positions count from 1: "a.b" gives 2.
            return InvalidCharacter{index + 1};
        }
        total += width;
    }
    if (total <= kWidthLimit) {
        return Fits{total};
    }
    // The cut assumes an average width per character: 17 characters totalling 102 give floor(limit
    // / 102 * 17). Since total exceeds the limit, the ratio is below 1 and the division is never
    // by zero.
    const double length = static_cast<double>(text.size());
    const auto selStart = static_cast<std::size_t>(
        std::floor((static_cast<double>(kWidthLimit) / static_cast<double>(total)) * length));
    return TooLong{total, selStart, text.size() - selStart};
}

} // namespace tavrelpd
