#pragma once

#include <QLabel>
#include <QLineEdit>

namespace tavrelpd {

// Shows inside a description box, at its right end, how much of the shells' width the text takes:
// "40/100" in a muted colour, red past the limit, and a red "invalid" while the text holds a
// character that the shells cannot show. Both colours come from the box's own palette, so they
// stay legible on a light desktop and a dark one. A screen reader hears the reading as the box's
// description, ahead of the box's hint. The meter only reads the box and never touches its text,
// cursor or focus.
class WidthMeter : public QLabel {
    Q_OBJECT
public:
    WidthMeter(QLineEdit &box, const QString &hint);

    // What the box's description says after the reading.
    void SetHint(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Update(const QString &text);
    void Describe();
    void Place();

    QLineEdit &box_;
    QString hint_;
    QString spoken_;
    bool beyondLimit_ = false;
};

} // namespace tavrelpd
