#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

namespace tavrelpd {

// The description as a calculator shell will show it: the shells' own pixel font on a strip of
// the calculator's 128-pixel line, drawn sharp at a whole scale. The 100 units a description may
// take are on the calculator's light screen, the rest of the line dimmed beyond a mark at the
// edge; what passes the edge is drawn in the error colour, and a character the shells lack as a
// hatched box. It opens under the description box without taking the focus, so typing goes on.
class ShellPreview : public QWidget {
    Q_OBJECT
public:
    explicit ShellPreview(QWidget &owner);

    // Shows this description, a byte for each character as the width measure takes it.
    void Show(std::string_view description);

    // What it shows, in words for a screen reader.
    QString Words() const { return words_; }

    // The line's pixels, as the calculator's screen has them.
    static constexpr int kLinePixels = 128;
    // One pixel of the calculator, in the preview's own pixels at a scale of 1.
    static constexpr int kScale = 3;
    static constexpr int kMarginPixels = 1;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string description_;
    QString words_;
};

// The description's place on the line, in words: how much it takes, or where it passes the end.
QString PreviewWords(std::string_view description);

} // namespace tavrelpd
