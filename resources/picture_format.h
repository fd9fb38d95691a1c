#pragma once

#include <cstdint>

namespace tavrelpd {

// The pictures are built into the program as pixels ready to show, so that opening a window
// costs neither an SVG parse nor a PNG decode: this header, then the image's bytes, row by row.
struct PictureHeader {
    char magic[4];
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bytesPerLine;
    std::uint32_t format; // a QImage::Format
};

inline constexpr char kPictureMagic[4] = {'T', 'P', 'D', '1'};

} // namespace tavrelpd
