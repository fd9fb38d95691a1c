#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>

namespace tavrelpd {

// The font a caption is drawn in: the widget's own, made smaller only as far as it must be for
// the caption's letters to fit their room whole. The windows keep their sizes whatever the
// desktop's font, so a large desktop font would otherwise cut captions off.
QFont FittedFont(QFont font, const QString &caption, const QRect &room, Qt::Alignment alignment);

// The fitted font of a caption, worked out again only when the font, the caption or its room
// change, not on every paint.
class FittedFontCache {
public:
    const QFont &For(const QFont &font, const QString &caption, const QRect &room,
                     Qt::Alignment alignment);

private:
    QFont font_;
    QString caption_;
    QRect room_;
    QFont fitted_;
    bool valid_ = false;
};

// A push button whose caption is drawn in its fitted font.
class CaptionButton : public QPushButton {
    Q_OBJECT
public:
    CaptionButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent) {}

protected:
    // Enter presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    FittedFontCache fitted_;
};

// A label whose caption is drawn in its fitted font.
class CaptionLabel : public QLabel {
    Q_OBJECT
public:
    CaptionLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FittedFontCache fitted_;
};

} // namespace tavrelpd
