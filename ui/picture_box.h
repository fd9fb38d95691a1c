#pragma once

#include <QLabel>

namespace tavrelpd {

// A picture in a sunken border that sizes itself to its picture and reports a double-click. It
// can take the focus, and Enter or Space on it counts as a double-click, as does a screen
// reader's press action, so that keyboard and screen-reader users reach what it opens.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent);
    void SetPicture(const QPixmap &picture);
    void Press() { emit doubleClicked(); }

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavrelpd
