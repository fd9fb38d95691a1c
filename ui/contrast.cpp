/*
 * Colours go through relative luminance to a contrast ratio, which Legible() checks again after
 * each small change of HSL lightness.
 */
#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace tavrelpd {
namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor &colour) {
    return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) +
           0.0722 * Linear(colour.blueF());
}

} // namespace

double ContrastRatio(const QColor &first, const QColor &second) {
    const double one = Luminance(first);
    const double other = Luminance(second);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

QColor Legible(const QColor &wanted, const QColor &background, double contrast) {
    // Near luminance 0.18 black and white stand out about equally, (0.18 + 0.05) / 0.05 = 4.6, so
    // the chosen direction can reach 4.5.
    const bool darkBackground = Luminance(background) < 0.18;
    QColor colour = wanted.toHsl();
    // A hundred steps of 0.01 span the whole lightness range, so an unreachable contrast ends near
    // black or white.
    for (int step = 0; step < 100 && ContrastRatio(colour, background) < contrast; ++step) {
        colour.setHslF(
            colour.hslHueF(), colour.hslSaturationF(),
            std::clamp(colour.lightnessF() + (darkBackground ? 0.01F : -0.01F), 0.0F, 1.0F));
    }
    return colour.toRgb();
}

} // namespace tavrelpd
