#include "width_meter.h"

#include "contrast.h"
#include "description_text.h"

#include "tavrelpd/width_measure.h"

#include <QEvent>
#include <QPainter>

namespace tavrelpd {
namespace {

const QColor kWarningRed(200, 0, 0);

struct Reading {
    QString shown;
    QString spoken;
    bool beyondLimit;
};

QString Figure(std::size_t total) {
    return QStringLiteral("%1/%2").arg(total).arg(kWidthLimit);
}

Reading Read(const QString &description) {
    if (description.isEmpty()) {
        return {QString(), QString(), false};
    }
    const MeasureResult measured = MeasureDescription(ToDescriptionText(description).bytes);
    if (std::holds_alternative<InvalidCharacter>(measured)) {
        return {WidthMeter::tr("invalid"), WidthMeter::tr("Holds a character the shells lack."),
                true};
    }
    const std::size_t total = std::holds_alternative<Fits>(measured)
                                  ? std::get<Fits>(measured).total
                                  : std::get<TooLong>(measured).total;
    const bool beyond = total > kWidthLimit;
    return {Figure(total),
            (beyond ? WidthMeter::tr("%1 of %2 width units: too wide.")
                    : WidthMeter::tr("%1 of %2 width units."))
                .arg(total)
                .arg(kWidthLimit),
            beyond};
}

// Halfway between the box's text and its background, as far as legibility allows.
QColor Muted(const QPalette &colours) {
    const QColor text = colours.color(QPalette::Text);
    const QColor base = colours.color(QPalette::Base);
    return QColor::fromRgbF((text.redF() + base.redF()) / 2, (text.greenF() + base.greenF()) / 2,
                            (text.blueF() + base.blueF()) / 2);
}

} // namespace

WidthMeter::WidthMeter(QLineEdit &box, const QString &hint) : QLabel(&box), box_(box), hint_(hint) {
    setObjectName(QStringLiteral("lblWidthMeter"));
    setAccessibleName(tr("Description width"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setContentsMargins(0, 0, 1, 0); // the last figure's edge stays whole
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    setFont(small);
    connect(&box_, &QLineEdit::textChanged, this, &WidthMeter::Update);
    box_.installEventFilter(this);
    Update(box_.text());
}

// The meter keeps to the box's right end when the box changes size.
bool WidthMeter::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &box_ && event->type() == QEvent::Resize) {
        Place();
    }
    return false;
}

void WidthMeter::SetHint(const QString &hint) {
    hint_ = hint;
    Describe();
}

void WidthMeter::Update(const QString &text) {
    const Reading reading = Read(text);
    setText(reading.shown);
    beyondLimit_ = reading.beyondLimit;
    spoken_ = reading.spoken;
    Describe();
    Place();
}

// Qt tells a screen reader of the new description itself.
void WidthMeter::Describe() {
    box_.setAccessibleDescription(spoken_.isEmpty() ? hint_ : spoken_ + QLatin1Char(' ') + hint_);
}

// The box draws its text in its Text colour on its Base colour; so does the meter.
void WidthMeter::paintEvent(QPaintEvent *) {
    const QPalette &colours = box_.palette();
    const QColor background = colours.color(QPalette::Base);
    QPainter painter(this);
    painter.setPen(
        Legible(beyondLimit_ ? kWarningRed : Muted(colours), background, kSmallTypeContrast));
    painter.drawText(contentsRect(), int(alignment()), text());
}

// Room for the widest usual reading, so the typed text does not jump as the figure changes.
void WidthMeter::Place() {
    constexpr int kGap = 3;
    const int width = std::max(fontMetrics().horizontalAdvance(Figure(kWidthLimit)),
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
