#pragma once

#include <QString>
#include <QStringList>

namespace tavrelpd {

// A description with every character the shells lack replaced by what they show closest, and
// what was changed, in the user's words; no change when there was none to make.
struct FittedDescription {
    QString text;
    QStringList changes; // "é to e", "'&' to a space", ... each once, in the order met
};

// A letter with an accent becomes its base letter, a ligature or a letter of its own the letters
// it is written as (ß to ss, æ to ae, ø to o); a character with no likeness among the shells'
// (a dash, a punctuation mark, a symbol) a space. Runs of spaces become one, and a space that
// only a replaced mark put at either end goes. Nothing is cut for width: the meter tells that.
FittedDescription MadeToFit(const QString &text);

} // namespace tavrelpd
