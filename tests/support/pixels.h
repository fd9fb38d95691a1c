#pragma once

// What the user sees of a widget, judged from its grabbed pixels: where its caption's letters are,
// and how far its ink stands out. Contrast is reckoned here as the web's accessibility guidelines
// define it, written out apart from the program's own code, so that a slip there shows here.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavrelpd::testing {

// WCAG 2's contrast ratio: relative luminances of the sRGB colours, (lighter + 0.05) over
// (darker + 0.05).
inline double WcagContrast(const QColor &one, const QColor &other) {
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](int channel) {
            const double value = channel / 255.0;
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
               0.0722 * linear(colour.blue());
    };
    const double first = luminance(one);
    const double second = luminance(other);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The pixels in `area` of an image: whether any is plainly red, and how far the most distinct of
// them stands out from the background.
struct Ink {
    bool red = false;
    double contrast = 1;
};

inline Ink InkIn(const QImage &image, const QRect &area, const QColor &background) {
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            ink.red =
                ink.red || (pixel.red() > pixel.green() + 80 && pixel.red() > pixel.blue() + 80);
            ink.contrast = std::max(ink.contrast, WcagContrast(pixel, background));
        }
    }
    return ink;
}

// The pixel in `area` that stands out most from the background: the ink itself, where a stroke
// covers a pixel whole.
inline QColor MostDistinct(const QImage &image, const QRect &area, const QColor &background) {
    QColor most = background;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (WcagContrast(pixel, background) > WcagContrast(most, background)) {
                most = pixel;
            }
        }
    }
    return most;
}

// How far the most different pixel of two images of one size is apart, in any channel.
inline int LargestDifference(const QImage &one, const QImage &other) {
    int largest = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)),
                                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    return largest;
}

inline Ink InkOfWidget(QWidget &widget, const QColor &background) {
    const QImage image = widget.grab().toImage();
    return InkIn(image, image.rect(), background);
}

// Where a caption's letters are: the pixels that change when the caption goes.
inline QRect CaptionInk(QWidget &widget) {
    const QImage with = widget.grab().toImage();
    const QString caption = widget.property("text").toString();
    widget.setProperty("text", QString());
    const QImage without = widget.grab().toImage();
    widget.setProperty("text", caption);
    QRect ink;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

} // namespace tavrelpd::testing
