#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QTimer>

class QPainter;

namespace tavrelpd {

// Shows inside a description box, at its right end, how much of the shells' width the text takes:
// "40/100" in a muted colour, red past the limit, and a red "invalid" while the text holds a
// character that the shells cannot show. For a few seconds after an Apply it shows what the Apply
// came to instead. While the box holds a text of the program's own rather than a description, it
// reads nothing and may offer an action instead. Its colours come from the box's own palette, so
// they stay legible on a light desktop and a dark one. The box's description says whether the text
// fits, ahead of the box's hint, and a screen reader is told the reading as it crosses a line; the
// whole reading is the meter's own description. The meter only reads the box and never touches its
// text, cursor or focus.
class WidthMeter : public QLabel {
    Q_OBJECT
public:
    WidthMeter(QLineEdit &box, const QString &hint);

    // What the box's description says after the reading.
    void SetHint(const QString &hint);

    // The box now holds a text of the program's own: no reading until the user edits it, and
    // `action`, if any, offered in the reading's place for a click.
    void HoldOwnText(const QString &action);
    bool HoldsOwnText() const { return ownText_; }

    // What an Apply came to, shown for a few seconds; its whole reason stays in the box's
    // description, for screen readers, until the next edit or outcome.
    void ShowOutcome(const QString &shown, const QString &reason, bool failed);

    // A notice in the reading's place until the next edit or outcome, with its whole text in the
    // meter's tool tip; a screen reader is told of it as it comes.
    void ShowNotice(const QString &shown, const QString &whole);

    static constexpr int kOutcomeShownMs = 4000;

signals:
    void clicked();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Ink { Muted, Text, Warning, Link };
    enum class Reading { None, Fits, TooWide, Invalid };

    void Update();
    void Show(const QString &shown, const QString &spoken, Ink ink);
    void Read(Reading reading, const QString &whole);
    void Describe();
    void Place();
    void MeasureUsualRoom();
    int RoomFor(const QString &shown) const;
    void PrepareFigureGlyphs();
    bool DrawFigure(QPainter &painter, const QString &shown) const;

    QLineEdit &box_;
    QString hint_;
    QString spoken_;
    QString reason_; // of the last outcome, until the next edit
    QString action_; // offered while the box holds the program's own text
    QString notice_; // shown in the reading's place until the next edit or outcome
    QString noticeWhole_;
    bool ownText_ = false;
    Ink ink_ = Ink::Muted;
    Reading reading_ = Reading::None;
    QTimer outcome_;
    int usualRoom_ = 0;
    bool evenDigits_ = false;
    // The glyphs of "0123456789/" in the meter's font, with their advances and the line's
    // ascent and descent, so that a figure is drawn without laying its text out at each key;
    // none where they alone would not place it as the text's own layout does.
    struct FigureGlyphs {
        QRawFont font;
        QList<quint32> indexes;
        QList<QPointF> advances;
        qreal ascent = 0;
        qreal descent = 0;
    } figureGlyphs_;
    struct Pen {
        QColor wanted;
        QColor background;
        QColor legible;
    } pen_;
};

} // namespace tavrelpd
