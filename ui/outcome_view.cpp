/*
 * Turns the result of an Apply into the texts and selection the main window shows, without
 * touching a widget or keeping any state. ViewOf picks one handler by the kind of outcome. The
 * failures start from NotApplied, and the two that point at a part of the text pass through
 * Selecting as well. Success fills in a fresh view, whose defaults mean no error and no selection.
 */
#include "outcome_view.h"

#include "tavrelpd/data_files.h"
#include "tavrelpd/overloaded.h"

#include <QCoreApplication>

namespace tavrelpd {
namespace {

// Free functions have no tr of their own, so the window's class name is given as the context;
// under another context its translations would not be found.
QString tr(const char *text) {
    return QCoreApplication::translate("tavrelpd::frmTavrelPD", text);
}

OutcomeView NotApplied(const QString &word, const QString &why) {
    OutcomeView view;
    view.word = word;
    view.reason = tr("Not applied: %1").arg(why);
    view.failed = true;
    return view;
}

// Takes the view by value and returns the altered copy, so it can wrap NotApplied directly; word,
// reason and failed pass through unchanged.
OutcomeView Selecting(OutcomeView view, const QString &caption, qsizetype start, qsizetype length) {
    view.errorCaption = caption;
    view.selects = true;
    view.selStart = start;
    view.selLength = length;
    return view;
}

} // namespace

OutcomeView ViewOf(const ApplyOutcome &outcome, const QString &boxText,
                   const DescriptionText &description) {
    // Each kind of outcome needs a handler here, and all must return OutcomeView, or the visit
    // does not compile.
    return std::visit(
        Overloaded{
            [&](const InvalidCharacter &invalid) {
                // The position counts from 1 and the index from 0: position 5 gives index 4. A
                // position of 0 would wrap round to a huge index.
                const std::size_t index = invalid.position - 1;
                const qsizetype start = description.StartOf(index);
                const qsizetype length = description.LengthOf(index);
                const QString character = boxText.mid(start, length);
                return Selecting(
                    NotApplied(tr("invalid '%1'").arg(character),
                               tr("'%1', the selected character, has no width in the shells' font. "
                                  "Make It "
                                  "Fit (Ctrl+M) puts what the shells show closest in place of "
                                  "every such character.")
                                   .arg(character)),
                    kInvalidCharacterCaption, start, length);
            },
            [&](const TooLong &tooLong) {
                const qsizetype start = description.StartOf(tooLong.selStart);
                // The selection runs to the end of the box: with 40 units of text and a start of
                // 30, it covers the last 10.
                return Selecting(
                    NotApplied(tr("too long"), tr("the description is wider than 100 units; about "
                                                  "the selected part does not fit.")),
                    kTooLongCaption, start, boxText.size() - start);
            },
            [&](const BadTemplate &) {
                // Sets failed but leaves errorCaption empty and selects nothing.
                return NotApplied(
                    tr("bad template"),
                    tr("the marker %1 is missing from TavrelPD.dat, so it has no place for a "
                       "description; Ctrl+Z brings back what you typed. Once TavrelPD.dat is "
                       "mended, Read Tavrel's Files Again in the box's menu (or choosing the "
                       "folder again) reads it anew.")
                        .arg(QString::fromLatin1(kMarker.data(),
                                                 static_cast<qsizetype>(kMarker.size()))));
            },
            [&](const WriteFailed &failed) {
                OutcomeView view =
                    NotApplied(tr("cannot write"), tr("tavrel.dat could not be written: %1.")
                                                       .arg(QString::fromStdString(failed.reason)));
                view.errorCaption = kCannotWriteCaption;
                return view;
            },
            [&](const Written &) {
                OutcomeView view;
                // An empty description is also a successful write, told apart only by its wording.
                if (description.bytes.empty()) {
                    view.word = tr("put back");
                    view.reason = tr("Applied: tavrel.dat holds its start-up content again.");
                } else {
                    view.word = tr("applied");
                    view.reason = tr("Applied: Tavrel's next program carries the description.");
                }
                return view;
            },
        },
        outcome);
}

} // namespace tavrelpd
