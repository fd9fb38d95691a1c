#pragma once

#include <QColor>

namespace tavrelpd {

// The contrast between two colours as the web's accessibility guidelines reckon it, from 1 (the
// same) to 21 (black on white); text wants at least 4.5.
double ContrastRatio(const QColor &first, const QColor &second);

inline constexpr double kLegibleContrast = 4.5;
// Small type loses some of its colour to smoothing at the edges of its thin strokes, so its pen
// asks for more to show at least the usual contrast on screen.
inline constexpr double kSmallTypeContrast = 7;

// `wanted` itself if it stands out enough from `background`; otherwise the same hue made lighter
// on a dark background, or darker on a light one, just until it does.
QColor Legible(const QColor &wanted, const QColor &background, double contrast = kLegibleContrast);

} // namespace tavrelpd
