#pragma once

#include <QLabel>

namespace tavrelpd {

// A picture in a sunken border that sizes itself to its picture and is activated by a
// double-click. It can take the focus, and Enter or Space on it activate it too, as does a screen
// reader's press action, so that keyboard and screen-reader users reach what it opens.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent);
    void SetPicture(const QPixmap &picture);
    void Press() { emit activated(); }

signals:
    void activated();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavrelpd
