#include "width_meter.h"

#include "description_text.h"

#include "tavrelpd/width_measure.h"

namespace tavrelpd {
namespace {

const QColor kWithinLimit(120, 120, 120);
const QColor kBeyondLimit(200, 0, 0);

struct Reading {
    QString text;
    bool beyondLimit;
};

Reading Read(const QString &description) {
    if (description.isEmpty()) {
        return {QString(), false};
    }
    const MeasureResult measured = MeasureDescription(ToDescriptionText(description).bytes);
    if (std::holds_alternative<InvalidCharacter>(measured)) {
        return {QObject::tr("invalid"), true};
    }
    const std::size_t total = std::holds_alternative<Fits>(measured)
                                  ? std::get<Fits>(measured).total
                                  : std::get<TooLong>(measured).total;
    return {QStringLiteral("%1/%2").arg(total).arg(kWidthLimit), total > kWidthLimit};
}

} // namespace

WidthMeter::WidthMeter(QLineEdit &box) : QLabel(&box), box_(box) {
    setObjectName(QStringLiteral("lblWidthMeter"));
    setAccessibleName(tr("Description width"));
    setAccessibleDescription(tr("Width units the description takes, of the 100 that shells show"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    setFont(small);
    connect(&box_, &QLineEdit::textChanged, this, &WidthMeter::Update);
    Update(box_.text());
}

void WidthMeter::Update(const QString &text) {
    const Reading reading = Read(text);
    setText(reading.text);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, reading.beyondLimit ? kBeyondLimit : kWithinLimit);
    setPalette(colours);
    Place();
}

// Room for the widest usual reading, so the typed text does not jump as the figure changes.
void WidthMeter::Place() {
    constexpr int kGap = 3;
    const int width = std::max(fontMetrics().horizontalAdvance(QStringLiteral("000/100")),
                               fontMetrics().horizontalAdvance(text())) +
                      kGap;
    const QRect room(box_.width() - width - kGap, 0, width, box_.height());
    if (geometry() == room) {
        return; // the usual keystroke: the room is already right, so the box is not laid out anew
    }
    setGeometry(room);
    box_.setTextMargins(0, 0, width + kGap, 0);
}

} // namespace tavrelpd
