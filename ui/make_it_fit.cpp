#include "make_it_fit.h"

#include "tavrelpd/width_measure.h"

#include <QCoreApplication>

#include <utility>

namespace tavrelpd {
namespace {

QString tr(const char *text) {
    return QCoreApplication::translate("tavrelpd::frmTavrelPD", text);
}

bool Shown(char32_t character) {
    return character < 0x80 && CharacterWidth(static_cast<char>(character)) > 0;
}

// Letters that no decomposition takes apart, as they are written without them.
QString WrittenAs(char32_t letter) {
    static const std::pair<char32_t, const char *> kLetters[] = {
        {U'ß', "ss"}, {U'ẞ', "SS"}, {U'æ', "ae"}, {U'Æ', "AE"}, {U'œ', "oe"}, {U'Œ', "OE"},
        {U'ø', "o"},  {U'Ø', "O"},  {U'đ', "d"},  {U'Đ', "D"},  {U'ð', "d"},  {U'Ð', "D"},
        {U'þ', "th"}, {U'Þ', "Th"}, {U'ł', "l"},  {U'Ł', "L"},  {U'ı', "i"},  {U'ħ', "h"},
        {U'Ħ', "H"},  {U'ŧ', "t"},  {U'Ŧ', "T"},  {U'ŋ', "n"},  {U'Ŋ', "N"},
    };
    for (const auto &[from, to] : kLetters) {
        if (from == letter) {
            return QString::fromLatin1(to);
        }
    }
    return {};
}

// What the shells show for a character they lack: its letters without their marks where its
// compatibility decomposition has only such letters (é, ﬁ, ²), a space otherwise.
QString Likeness(char32_t character) {
    if (QString letters = WrittenAs(character); !letters.isEmpty()) {
        return letters;
    }
    const QString decomposed =
        QString::fromUcs4(&character, 1).normalized(QString::NormalizationForm_KD);
    QString letters;
    for (const char32_t part : decomposed.toUcs4()) {
        const QChar::Category category = QChar::category(part);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing) {
            continue;
        }
        if (!Shown(part)) {
            return QStringLiteral(" ");
        }
        letters += QChar(static_cast<char16_t>(part));
    }
    return letters.isEmpty() ? QStringLiteral(" ") : letters;
}

QString ChangeWords(const QString &from, const QString &to) {
    return to == QLatin1String(" ") ? tr("'%1' to a space").arg(from)
                                    : tr("%1 to %2").arg(from, to);
}

} // namespace

FittedDescription MadeToFit(const QString &text) {
    FittedDescription fitted;
    const auto append = [&](const QString &part) {
        for (const QChar unit : part) {
            if (unit != QLatin1Char(' ') || !fitted.text.endsWith(QLatin1Char(' '))) {
                fitted.text += unit;
            }
        }
    };
    for (const char32_t character : text.toUcs4()) {
        if (Shown(character)) {
            append(QString::fromUcs4(&character, 1));
            continue;
        }
        const QString likeness = Likeness(character);
        const QString change = ChangeWords(QString::fromUcs4(&character, 1), likeness);
        if (!fitted.changes.contains(change)) {
            fitted.changes << change;
        }
        append(likeness);
    }
    // A replaced mark at an end separates nothing.
    if (fitted.text.startsWith(QLatin1Char(' ')) && !text.startsWith(QLatin1Char(' '))) {
        fitted.text.remove(0, 1);
    }
    if (fitted.text.endsWith(QLatin1Char(' ')) && !text.endsWith(QLatin1Char(' '))) {
        fitted.text.chop(1);
    }
    // Said only of spaces typed one after another: a typed space beside a replaced mark goes
    // without a word, as part of that mark's change.
    if (text.contains(QStringLiteral("  "))) {
        fitted.changes << tr("runs of spaces made one");
    }
    return fitted;
}

} // namespace tavrelpd
