#pragma once

#include <array>
#include <string_view>

namespace tavrelpd {

// The calculator shells' small proportional font, drawn anew for the preview: each of the 66
// characters of the width table as rows of pixels, '#' for ink and '.' for none. A character
// takes as many columns as its width in units, less the one empty column after it, so that the
// preview lays out exactly as the width measure counts. Row 5 is for descenders.
inline constexpr int kGlyphRows = 6;

struct Glyph {
    char character;
    std::array<std::string_view, kGlyphRows> rows;
};

// The glyph of a character, or nothing for one that the font does not have.
const Glyph *GlyphFor(char character);

// Every glyph of the font, for whoever wants to look at them all.
const std::array<Glyph, 66> &AllGlyphs();

} // namespace tavrelpd
