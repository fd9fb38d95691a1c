#pragma once

#include <cstdint>

namespace tavrelpd {

// The pictures are built into the program as pixels ready to show, so that opening a window
// costs neither an SVG parse nor a PNG decode (the first image Qt decodes has it look through all
// its image plugins): this header, then the image's bytes, row by row.
// The build renders them with the Qt it builds against, on the machine it builds on, so the
// format number and the byte order are those of the program that reads them.
struct PictureHeader {
    char magic[4];
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bytesPerLine;
    std::uint32_t format; // a QImage::Format
};

inline constexpr char kPictureMagic[4] = {'T', 'P', 'D', '1'};

} // namespace tavrelpd
