/*
 * Double-clicks, keys and the accessibility press action all end in one activated signal, so a
 * listener needs a single connection. The accessible side reaches the box through a factory that
 * the first box built installs with Qt; that factory answers for this class alone.
 */
#include "picture_box.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace tavrelpd {
namespace {

class AccessiblePictureBox : public QAccessibleWidget {
public:
    // The Graphic role presents the box as a picture, so the press action has to be added by hand
    // below.
    explicit AccessiblePictureBox(PictureBox *box) : QAccessibleWidget(box, QAccessible::Graphic) {}

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << pressAction();
    }
    void doAction(const QString &action) override {
        if (action == pressAction()) {
            static_cast<PictureBox *>(widget())->Press();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

QAccessibleInterface *AccessibleFor(const QString &className, QObject *object) {
    if (className == QLatin1String(PictureBox::staticMetaObject.className())) {
        return new AccessiblePictureBox(static_cast<PictureBox *>(object));
    }
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

constexpr int kBorder = 2;

} // namespace

PictureBox::PictureBox(QWidget *parent) : QLabel(parent) {
    // A local static is initialised once, so later boxes don't install the factory again; the
    // comma supplies the value it holds.
    static const bool registered = (QAccessible::installFactory(AccessibleFor), true);
    (void)registered;
    setFocusPolicy(Qt::TabFocus);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorder);
}

void PictureBox::SetPicture(const QPixmap &picture) {
    setPixmap(picture);
    // The frame takes kBorder on each side: a 100 by 40 picture makes a 104 by 44 box.
    resize(picture.deviceIndependentSize().toSize() + QSize(2 * kBorder, 2 * kBorder));
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        emit activated();
    }
}

void PictureBox::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated();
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
