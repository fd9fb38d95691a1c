#include "pixel_font.h"
#include "shell_preview.h"

#include "tavrelpd/width_measure.h"

#include <QtTest>

namespace tavrelpd {
namespace {

// A pixel of the preview, by what the eye takes it for.
bool IsDark(const QColor &pixel) {
    return pixel.lightness() < 100 && !(pixel.red() > pixel.green() + 80);
}
bool IsRed(const QColor &pixel) {
    return pixel.red() > pixel.green() + 80 && pixel.red() > pixel.blue() + 80;
}

} // namespace

// The preview as the user sees it: its grabbed pixels, calculator pixel by calculator pixel,
// against the font's own table at the preview's scale.
class ShellPreviewTest : public QObject {
    Q_OBJECT

private:
    QWidget owner_;

    QImage Shown(std::string_view description) {
        ShellPreview preview(owner_);
        preview.Show(description);
        return preview.grab().toImage();
    }

    // The middle of the calculator pixel at unit x of the line and row y of the glyphs.
    static QColor Cell(const QImage &image, int x, int y) {
        constexpr int scale = ShellPreview::kScale;
        constexpr int margin = ShellPreview::kMarginPixels;
        return image.pixelColor((margin + x) * scale + scale / 2, (margin + y) * scale + scale / 2);
    }

    static QColor Margin(const QImage &image, int x, bool top) {
        constexpr int scale = ShellPreview::kScale;
        const int y = top ? scale / 2 : image.height() - 1 - scale / 2;
        return image.pixelColor((ShellPreview::kMarginPixels + x) * scale + scale / 2, y);
    }

private slots:
    // A description longer than the calculator's line stops at the line's end: nothing is drawn
    // in the margins around it, on its own row or the next.
    void nothingPassesTheLinesEnd() {
        const QImage image = Shown(std::string(40, 'm'));
        for (int y = 0; y < kGlyphRows; ++y) {
            for (const int x : {-1, ShellPreview::kLinePixels}) {
                const QColor pixel = Cell(image, x, y);
                QVERIFY2(!IsDark(pixel) && !IsRed(pixel),
                         qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
            }
        }
    }

    // Every character of the width table has a glyph exactly its width less one column, so the
    // preview lays out as the meter counts; no other character has one.
    void everyGlyphIsAsWideAsTheTableSays() {
        int characters = 0;
        for (const std::string_view entry : strWidthClasses) {
            for (const char character : entry) {
                ++characters;
                const Glyph *glyph = GlyphFor(character);
                QVERIFY2(glyph != nullptr, &character);
                for (const std::string_view row : glyph->rows) {
                    QCOMPARE(row.size() + 1, CharacterWidth(character));
                }
            }
        }
        QCOMPARE(characters, 66);
        QCOMPARE(int(AllGlyphs().size()), 66);
        QVERIFY(GlyphFor('.') == nullptr);
    }

    // Each calculator pixel of a few glyphs, and the empty column after each, as the font's table
    // has it: one column moved, and some pixel is wrong.
    void glyphsAreDrawnPixelForPixel() {
        const std::string text = "Hi! Wq4";
        const QImage image = Shown(text);
        QCOMPARE(image.size(), QSize(130 * 3, 8 * 3));
        int at = 0;
        for (const char character : text) {
            const Glyph *glyph = GlyphFor(character);
            const int width = int(CharacterWidth(character));
            for (int row = 0; row < kGlyphRows; ++row) {
                for (int column = 0; column < width; ++column) {
                    const bool ink = column + 1 < width &&
                                     glyph->rows[std::size_t(row)][std::size_t(column)] == '#';
                    QVERIFY2(IsDark(Cell(image, at + column, row)) == ink,
                             qPrintable(QStringLiteral("%1 at %2, %3")
                                            .arg(QLatin1Char(character))
                                            .arg(column)
                                            .arg(row)));
                }
            }
            at += width;
        }
    }

    // A description of exactly 100 units ends at the mark, in the screen's own ink; the rest of
    // the line is dimmed.
    void exactlyTheLimitEndsAtTheMark() {
        const std::string text = std::string(16, 'm') + "a"; // 96 + 4
        const QImage image = Shown(text);
        for (int x = 0; x < 128; ++x) {
            for (int y = 0; y < kGlyphRows; ++y) {
                QVERIFY(!IsRed(Cell(image, x, y)));
            }
        }
        QVERIFY(IsDark(Cell(image, 98, 4))); // the a's last ink column
        for (const bool top : {true, false}) {
            QVERIFY(Margin(image, 100, top).lightness() < Margin(image, 99, top).lightness() - 40);
            QVERIFY(Margin(image, 99, top).lightness() > Margin(image, 101, top).lightness());
        }
        QVERIFY(Cell(image, 110, 0).lightness() < Cell(image, 50, 0).lightness());
    }

    // What passes the edge is drawn in the error colour; what fits, not.
    void whatPassesTheEdgeIsRed() {
        const QImage image = Shown(std::string(17, 'm')); // the 17th runs from 96 to 102
        QVERIFY(IsDark(Cell(image, 90, 2)));
        QVERIFY(IsRed(Cell(image, 96, 2)));
        QVERIFY(!IsRed(Cell(image, 95, 2)));
    }

    // A character the shells lack is a hatched box four units wide, in the error colour.
    void invalidCharacterIsAHatchedBox() {
        const QImage image = Shown("a.b");
        for (int column = 4; column < 7; ++column) {
            QVERIFY(IsRed(Cell(image, column, 0)));
            QVERIFY(IsRed(Cell(image, column, kGlyphRows - 1)));
        }
        QVERIFY(IsRed(Cell(image, 4, 3)));
        QVERIFY(!IsRed(Cell(image, 5, 1)));
        QVERIFY(!IsRed(Cell(image, 7, 2)));
        QVERIFY(IsDark(Cell(image, 8, 0))); // the b's ascender, after the box
    }

    // What a screen reader hears of it.
    void wordsSayWhereItStands() {
        QCOMPARE(PreviewWords("Hello world"), QStringLiteral("fits, 40 of 100 units"));
        // Exactly 100 units fit: 16 of 6 units and one of 4.
        QCOMPARE(PreviewWords(std::string(16, 'm') + "a"),
                 QStringLiteral("fits, 100 of 100 units"));
        QCOMPARE(PreviewWords(std::string(17, 'm')),
                 QStringLiteral("2 units past the end after 'mmmmmmm'"));
        QCOMPARE(PreviewWords("a.b"), QStringLiteral("a character the shells lack after 'a'"));
    }
};

} // namespace tavrelpd

QTEST_MAIN(tavrelpd::ShellPreviewTest)
#include "test_shell_preview.moc"
