#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

namespace tavrelpd {

// The windows' measures are kept in twips, a twentieth of a point, as they were first drawn:
// 15 twips to a pixel at 96 dots per inch. Qt scales pixels itself on denser screens.
constexpr int kTwipsPerPixel = 15;

constexpr int Pixels(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

inline QSize TwipsSize(int width, int height) {
    return {Pixels(width), Pixels(height)};
}

inline void PlaceInTwips(QWidget &widget, int left, int top, int width, int height) {
    widget.setGeometry(QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height)));
}

} // namespace tavrelpd
