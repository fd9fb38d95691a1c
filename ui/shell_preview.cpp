#include "shell_preview.h"

#include "pixel_font.h"

#include "tavrelpd/width_measure.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace tavrelpd {
namespace {

// The calculator screen's light green-grey, its dark pixels, the dimmed rest of the line, the
// mark at the edge, and the error colour, which reads on both.
constexpr QRgb kScreen = qRgb(0xc4, 0xcf, 0xb2);
constexpr QRgb kInk = qRgb(0x1c, 0x26, 0x1a);
constexpr QRgb kBeyond = qRgb(0x9b, 0xa5, 0x8e);
constexpr QRgb kEdgeMark = qRgb(0x4a, 0x52, 0x44);
constexpr QRgb kError = qRgb(0xb0, 0x00, 0x00);

constexpr int kRows = kGlyphRows + 2 * ShellPreview::kMarginPixels;
constexpr int kColumns = ShellPreview::kLinePixels + 2 * ShellPreview::kMarginPixels;
constexpr std::size_t kInvalidWidth = 4;

// The last few characters before `end`, for a screen reader to place the spot by.
QString Before(std::string_view description, std::size_t end) {
    constexpr std::size_t kShown = 7;
    const std::size_t start = end > kShown ? end - kShown : 0;
    const std::string_view piece = description.substr(start, end - start);
    return QString::fromLatin1(piece.data(), qsizetype(piece.size()));
}

// The line's image, drawn on one calculator pixel at a time: a square of `scale` device pixels
// at column x and row y of the line (the margin around it included).
class Canvas {
public:
    explicit Canvas(int scale)
        : image_(kColumns * scale, kRows * scale, QImage::Format_RGB32), scale_(scale),
          pixels_(reinterpret_cast<QRgb *>(image_.bits())),
          stride_(image_.bytesPerLine() / qsizetype(sizeof(QRgb))) {
        image_.fill(kScreen);
    }

    void Pixel(int x, int y, QRgb colour) { Fill(x, y, x + 1, y + 1, colour); }

    // The calculator pixels from column `left` and row `top` up to, not including, `right` and
    // `bottom`.
    void Fill(int left, int top, int right, int bottom, QRgb colour) {
        for (int row = top * scale_; row < bottom * scale_; ++row) {
            QRgb *line = pixels_ + row * stride_;
            std::fill(line + left * scale_, line + right * scale_, colour);
        }
    }

    QImage &Image() { return image_; }

private:
    QImage image_;
    int scale_;
    QRgb *pixels_;
    qsizetype stride_;
};

} // namespace

QString PreviewWords(std::string_view description) {
    if (description.empty()) {
        return ShellPreview::tr("empty");
    }
    std::size_t units = 0;
    std::size_t fitting = 0; // the characters that lie wholly within the limit
    for (std::size_t index = 0; index < description.size(); ++index) {
        const std::size_t width = CharacterWidth(description[index]);
        if (width == 0) {
            return ShellPreview::tr("a character the shells lack after '%1'")
                .arg(Before(description, index));
        }
        units += width;
        if (units <= kWidthLimit) {
            fitting = index + 1;
        }
    }
    if (units <= kWidthLimit) {
        return ShellPreview::tr("fits, %1 of %2 units").arg(units).arg(kWidthLimit);
    }
    return ShellPreview::tr("%1 units past the end after '%2'")
        .arg(units - kWidthLimit)
        .arg(Before(description, fitting));
}

ShellPreview::ShellPreview(QWidget &owner)
    : QWidget(&owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("wndShellPreview"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("Calculator preview"));
    setWindowTitle(accessibleName()); // for the desktop's tools, which find windows by name
    setFixedSize(kColumns * kScale, kRows * kScale);
}

void ShellPreview::Show(std::string_view description) {
    // Nothing past the line's end shows, however long the description.
    description_ = description.substr(0, kLinePixels);
    words_ = PreviewWords(description);
    setAccessibleDescription(words_);
    update();
}

// Drawn pixel by pixel into an image of the screen's own pixels, so that no calculator pixel is
// ever smoothed into its neighbours, whatever the screen's scale.
void ShellPreview::paintEvent(QPaintEvent *) {
    const qreal ratio = devicePixelRatioF();
    const int scale = std::max(1, qRound(kScale * ratio));
    Canvas canvas(scale);
    const int limit = kMarginPixels + static_cast<int>(kWidthLimit);
    canvas.Fill(limit, 0, kColumns, kRows, kBeyond);
    canvas.Pixel(limit, 0, kEdgeMark);
    canvas.Pixel(limit, kRows - 1, kEdgeMark);

    std::size_t at = 0; // in units, from the line's start
    for (const char character : description_) {
        const Glyph *glyph = GlyphFor(character);
        const std::size_t width = glyph != nullptr ? CharacterWidth(character) : kInvalidWidth;
        const bool beyond = at + width > kWidthLimit;
        for (int row = 0; row < kGlyphRows; ++row) {
            for (std::size_t column = 0; column + 1 < width; ++column) {
                const int x = kMarginPixels + static_cast<int>(at + column);
                if (x >= kColumns - kMarginPixels) {
                    break;
                }
                // A character the shells lack: a hatched box where it would stand.
                const bool edge =
                    column == 0 || column + 2 == width || row == 0 || row == kGlyphRows - 1;
                const bool ink = glyph != nullptr ? glyph->rows[std::size_t(row)][column] == '#'
                                                  : edge || row % 2 == 0;
                if (ink) {
                    canvas.Pixel(x, kMarginPixels + row,
                                 glyph == nullptr || beyond ? kError : kInk);
                }
            }
        }
        at += width;
        if (at >= kLinePixels) {
            break;
        }
    }
    canvas.Image().setDevicePixelRatio(qreal(scale) / kScale);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), canvas.Image());
}

} // namespace tavrelpd
