#include "fitted_caption.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace tavrelpd {
namespace {

// Whether the caption's ink, placed as the style places it, lies inside the room with a pixel
// to spare all round (smoothing may take one more at the right and the bottom). A letter that
// leans out to the left of where its text starts, as a T does, leans out at any size, so only
// the ink's width counts there.
bool Fits(const QFont &font, const QString &caption, const QRect &room, Qt::Alignment alignment) {
    const QFontMetrics metrics(font);
    const QRect line = metrics.boundingRect(room, int(alignment), caption);
    const QRect ink =
        metrics.tightBoundingRect(caption).translated(line.left(), line.top() + metrics.ascent());
    const QRect inner = room.adjusted(1, 1, -2, -2);
    return ink.width() <= inner.width() && ink.right() <= inner.right() &&
           ink.top() >= inner.top() && ink.bottom() <= inner.bottom();
}

} // namespace

QFont FittedFont(QFont font, const QString &caption, const QRect &room, Qt::Alignment alignment) {
    constexpr qreal kSmallest = 6;
    constexpr qreal kStep = 0.25;
    while (!Fits(font, caption, room, alignment) && font.pointSizeF() - kStep >= kSmallest) {
        font.setPointSizeF(font.pointSizeF() - kStep);
    }
    return font;
}

const QFont &FittedFontCache::For(const QFont &font, const QString &caption, const QRect &room,
                                  Qt::Alignment alignment) {
    if (!valid_ || font != font_ || caption != caption_ || room != room_) {
        fitted_ = FittedFont(font, caption, room, alignment);
        font_ = font;
        caption_ = caption;
        room_ = room;
        valid_ = true;
    }
    return fitted_;
}

void CaptionButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void CaptionButton::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // A mnemonic's marker takes no room of its own.
    const QFont &fitted =
        fitted_.For(font(), QString(option.text).remove(QLatin1Char('&')), room, Qt::AlignCenter);
    painter.setFont(fitted);
    option.fontMetrics = QFontMetrics(fitted);
    painter.drawControl(QStyle::CE_PushButton, option);
}

void CaptionLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect room = contentsRect();
    painter.setFont(fitted_.For(font(), text(), room, alignment()));
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), text(),
                          foregroundRole());
}

} // namespace tavrelpd
