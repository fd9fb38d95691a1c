#pragma once

#include <QLabel>
#include <QLineEdit>

namespace tavrelpd {

// Shows inside a description box, at its right end, how much of the shells' width the text takes:
// "40/100" in grey, red past the limit, and a red "invalid" while the text holds a character that
// the shells cannot show. It only reads the box and never touches its text, cursor or focus.
class WidthMeter : public QLabel {
    Q_OBJECT
public:
    explicit WidthMeter(QLineEdit &box);

private:
    void Update(const QString &text);
    void Place();

    QLineEdit &box_;
};

} // namespace tavrelpd
