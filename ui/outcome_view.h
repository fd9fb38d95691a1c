#pragma once

#include "description_text.h"

#include "tavrelpd/apply_description.h"

#include <QString>

namespace tavrelpd {

// What the main window shows of an Apply's outcome, worked out without a window: the error
// caption, what the box selects with it, the word or two in the meter's place, and the whole
// reason for the box's tool tip, its description and a screen reader.
struct OutcomeView {
    QString errorCaption; // empty where the outcome is no error of the caption's
    bool selects = false;
    qsizetype selStart = 0; // in UTF-16 units of the box's text
    qsizetype selLength = 0;
    QString word;
    QString reason;
    bool failed = false;
};

// The view of `outcome`, an Apply of `description` as the box held it in `boxText`.
OutcomeView ViewOf(const ApplyOutcome &outcome, const QString &boxText,
                   const DescriptionText &description);

// The window's own captions and the box's own messages.
inline const QString kCaption = QStringLiteral("Tavrel Program Description");
inline const QString kInvalidCharacterCaption = QStringLiteral("Error - Invalid character");
inline const QString kTooLongCaption = QStringLiteral("Error - Description too long");
inline const QString kCannotWriteCaption = QStringLiteral("Error - Cannot write 'tavrel.dat'");
inline const QString kBadTemplateText = QStringLiteral("Bad 'TavrelPD.dat' file.");

} // namespace tavrelpd
