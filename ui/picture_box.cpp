#include "picture_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace tavrelpd {

PictureBox::PictureBox(QWidget *parent) : QLabel(parent) {
    setFocusPolicy(Qt::TabFocus);
}

void PictureBox::SetPicture(const QPixmap &picture) {
    setPixmap(picture);
    resize(picture.deviceIndependentSize().toSize());
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

void PictureBox::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit doubleClicked();
        break;
    default:
        QLabel::keyPressEvent(event);
    }
}

// A label draws no focus of its own; without this the focus would vanish on the picture.
void PictureBox::paintEvent(QPaintEvent *event) {
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace tavrelpd
