#pragma once

#include <QLabel>

namespace tavrelpd {

// A picture that sizes itself to its picture and reports a double-click. It can take the focus,
// and Enter or Space on it counts as a double-click, so keyboard users reach what it opens.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent);
    void SetPicture(const QPixmap &picture);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavrelpd
