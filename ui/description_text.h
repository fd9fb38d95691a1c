#pragma once

#include <QString>

#include <string>
#include <vector>

namespace tavrelpd {

// A description as the core measures it: one byte for each character the user typed. A
// character outside 7-bit ASCII has no width in any case, so it becomes a byte that has none
// either, and a character that takes two UTF-16 units still counts as one.
struct DescriptionText {
    std::string bytes;
    std::vector<qsizetype> offsets; // UTF-16 offset of each character, and of the text's end

    // The UTF-16 units of the character at this 0-based index.
    qsizetype StartOf(std::size_t index) const { return offsets.at(index); }
    qsizetype LengthOf(std::size_t index) const {
        return offsets.at(index + 1) - offsets.at(index);
    }
};

DescriptionText ToDescriptionText(const QString &text);

} // namespace tavrelpd
