#include "width_meter.h"

#include "announcer.h"
#include "contrast.h"
#include "description_text.h"

#include "tavrelpd/width_measure.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace tavrelpd {
namespace {

const QColor kWarningRed(200, 0, 0);

QString Figure(std::size_t total) {
    return QStringLiteral("%1/%2").arg(total).arg(kWidthLimit);
}

const QString kFigureCharacters = QStringLiteral("0123456789/");

// A reading of the usual kind, "40/100", no longer than the widest.
bool IsUsualFigure(const QString &shown) {
    static const qsizetype usualLength = Figure(kWidthLimit).size();
    return shown.size() <= usualLength && std::all_of(shown.begin(), shown.end(), [](QChar unit) {
               return kFigureCharacters.contains(unit);
           });
}

// Qt tells of a description set anew even when it is the same, so only a changed one is set.
void SetDescription(QWidget &widget, const QString &description) {
    if (description != widget.accessibleDescription()) {
        widget.setAccessibleDescription(description);
    }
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
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setContentsMargins(0, 0, 1, 0); // the last figure's edge stays whole
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    setFont(small);
    MeasureUsualRoom();
    outcome_.setSingleShot(true);
    outcome_.setInterval(kOutcomeShownMs);
    connect(&outcome_, &QTimer::timeout, this, &WidthMeter::Update);
    connect(&box_, &QLineEdit::textChanged, this, &WidthMeter::Update);
    connect(&box_, &QLineEdit::textEdited, this, [this] {
        ownText_ = false;
        reason_.clear();
        notice_.clear();
    });
    box_.installEventFilter(this);
    Update();
}

void WidthMeter::SetHint(const QString &hint) {
    hint_ = hint;
    Describe();
}

void WidthMeter::HoldOwnText(const QString &action) {
    ownText_ = true;
    action_ = action;
    Update();
}

void WidthMeter::ShowOutcome(const QString &shown, const QString &reason, bool failed) {
    reason_ = reason;
    notice_.clear();
    Show(shown, QString(), failed ? Ink::Warning : Ink::Text);
    outcome_.start();
}

void WidthMeter::ShowNotice(const QString &shown, const QString &whole) {
    const bool news = shown != notice_;
    notice_ = shown;
    noticeWhole_ = whole;
    Update();
    if (news) {
        Announce(shown);
    }
}

// The reading of the box as it now is. Typing, or the end of an outcome's time, brings it back.
void WidthMeter::Update() {
    if (outcome_.isActive()) {
        outcome_.stop();
    }
    const QString description = box_.text();
    if (ownText_) {
        reading_ = Reading::None;
        // An action offered here is one to take, as a link is, not a faint remark.
        Show(action_, QString(), Ink::Link);
        setCursor(action_.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        return;
    }
    unsetCursor();
    if (!notice_.isEmpty()) {
        Show(notice_, notice_ + QLatin1Char('.'), Ink::Text);
        return;
    }
    if (description.isEmpty()) {
        reading_ = Reading::None;
        Show(QString(), QString(), Ink::Muted);
        return;
    }
    const MeasureResult measured = MeasureDescription(ToDescriptionText(description).bytes);
    if (std::holds_alternative<InvalidCharacter>(measured)) {
        const QString lacking = tr("Holds a character the shells lack.");
        Show(tr("invalid"), lacking, Ink::Warning);
        Read(Reading::Invalid, lacking);
        return;
    }
    const std::size_t total = std::holds_alternative<Fits>(measured)
                                  ? std::get<Fits>(measured).total
                                  : std::get<TooLong>(measured).total;
    const bool beyond = total > kWidthLimit;
    Show(Figure(total), beyond ? tr("Too wide.") : tr("Fits."), beyond ? Ink::Warning : Ink::Muted);
    Read(beyond ? Reading::TooWide : Reading::Fits,
         (beyond ? tr("%1 of %2 width units: too wide.") : tr("%1 of %2 width units."))
             .arg(total)
             .arg(kWidthLimit));
}

// The whole reading is the meter's own description, there on demand; a screen reader is told of
// it only as it crosses a line (fits, too wide, holds an invalid character), not at each key.
void WidthMeter::Read(Reading reading, const QString &whole) {
    SetDescription(*this, whole);
    if (reading != reading_ && reading_ != Reading::None && box_.hasFocus()) {
        Announce(whole);
    }
    reading_ = reading;
}

void WidthMeter::Show(const QString &shown, const QString &spoken, Ink ink) {
    setText(shown);
    spoken_ = spoken;
    ink_ = ink;
    Describe();
    Place();
    update();
}

void WidthMeter::Describe() {
    QStringList said;
    for (const QString &part : {reason_, spoken_, hint_}) {
        if (!part.isEmpty()) {
            said.append(part);
        }
    }
    SetDescription(box_, said.join(QLatin1Char(' ')));
}

// A notice's whole text comes ahead of the meter's usual tip.
bool WidthMeter::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip && !notice_.isEmpty()) {
        const QString usual = toolTip();
        QToolTip::showText(
            static_cast<QHelpEvent *>(event)->globalPos(),
            usual.isEmpty() ? noticeWhole_ : noticeWhole_ + QStringLiteral("\n\n") + usual, this);
        return true;
    }
    return QLabel::event(event);
}

// The meter keeps to the box's right end when the box changes size.
bool WidthMeter::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &box_ && event->type() == QEvent::Resize) {
        Place();
    }
    return false;
}

void WidthMeter::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
}

void WidthMeter::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        MeasureUsualRoom();
        Place();
    }
}

// The box draws its text in its Text colour on its Base colour; so does the meter. The colour
// made legible is kept while the two stay the same, as they do from one keystroke to the next.
void WidthMeter::paintEvent(QPaintEvent *) {
    const QPalette &colours = box_.palette();
    const QColor background = colours.color(QPalette::Base);
    const QColor wanted = ink_ == Ink::Warning ? kWarningRed
                          : ink_ == Ink::Text  ? colours.color(QPalette::Text)
                          : ink_ == Ink::Link  ? colours.color(QPalette::Link)
                                               : Muted(colours);
    if (wanted != pen_.wanted || background != pen_.background) {
        pen_ = {wanted, background, Legible(wanted, background, kSmallTypeContrast)};
    }
    QPainter painter(this);
    painter.setPen(pen_.legible);
    if (ink_ == Ink::Link) {
        QFont underlined = font();
        underlined.setUnderline(true);
        painter.setFont(underlined);
    }
    if (!DrawFigure(painter, text())) {
        painter.drawText(contentsRect(), int(alignment()), text());
    }
}

// Only where the glyphs alone place a figure as Qt's own layout would: the font has them all, and
// no pair of a digit and the stroke is kerned or shaped otherwise.
void WidthMeter::PrepareFigureGlyphs() {
    figureGlyphs_ = {};
    const QRawFont font = QRawFont::fromFont(this->font());
    const QList<quint32> indexes = font.glyphIndexesForString(kFigureCharacters);
    if (indexes.size() != kFigureCharacters.size() || indexes.contains(0)) {
        return;
    }
    const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
    const QFontMetricsF metrics(this->font());
    const qreal stroke = advances.back().x();
    for (qsizetype digit = 0; digit < 10; ++digit) {
        const QString pairs =
            QString(kFigureCharacters[digit]) + QLatin1Char('/') + kFigureCharacters[digit];
        if (!qFuzzyCompare(metrics.horizontalAdvance(pairs), 2 * advances[digit].x() + stroke)) {
            return;
        }
    }
    figureGlyphs_ = {font, indexes, advances, metrics.ascent(), metrics.descent()};
}

bool WidthMeter::DrawFigure(QPainter &painter, const QString &shown) const {
    if (figureGlyphs_.indexes.isEmpty() || !IsUsualFigure(shown)) {
        return false;
    }
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(shown.size());
    positions.reserve(shown.size());
    qreal x = 0;
    for (const QChar unit : shown) {
        const qsizetype at = kFigureCharacters.indexOf(unit);
        indexes.append(figureGlyphs_.indexes[at]);
        positions.append(QPointF(x, 0));
        x += figureGlyphs_.advances[at].x();
    }
    QGlyphRun run;
    run.setRawFont(figureGlyphs_.font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    // Where Qt's own layout puts one line right-aligned and centred in the room: its ascent and
    // descent centred, the glyphs on its baseline.
    const QRect room = contentsRect();
    const qreal top = room.y() + (room.height() - figureGlyphs_.ascent - figureGlyphs_.descent) / 2;
    painter.drawGlyphRun(QPointF(room.x() + room.width() - x, top + figureGlyphs_.ascent), run);
    return true;
}

// The room of the widest usual reading, and whether this font's digits all take the same room:
// then no figure of as many characters or fewer is wider, and a keystroke need not measure it.
void WidthMeter::MeasureUsualRoom() {
    const QFontMetrics metrics = fontMetrics();
    usualRoom_ = metrics.horizontalAdvance(Figure(kWidthLimit));
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    evenDigits_ = true;
    for (char digit = '1'; digit <= '9'; ++digit) {
        evenDigits_ = evenDigits_ && metrics.horizontalAdvance(QLatin1Char(digit)) == zero;
    }
    PrepareFigureGlyphs();
}

int WidthMeter::RoomFor(const QString &shown) const {
    return evenDigits_ && IsUsualFigure(shown)
               ? usualRoom_
               : std::max(usualRoom_, fontMetrics().horizontalAdvance(shown));
}

// Room for the widest usual reading, so the typed text does not jump as the figure changes.
void WidthMeter::Place() {
    constexpr int kGap = 3;
    const int width = RoomFor(text()) + kGap;
    const QRect room(box_.width() - width - kGap, 0, width, box_.height());
    if (geometry() == room) {
        return; // the usual keystroke: the room is already right, so the box is not laid out anew
    }
    setGeometry(room);
    box_.setTextMargins(0, 0, width + kGap, 0);
}

} // namespace tavrelpd
