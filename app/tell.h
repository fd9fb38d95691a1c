#pragma once

#include <QString>

namespace tavrelpd {

// One line on standard error, for whoever started the program, from a terminal or a desktop's
// session log: the program has no other way to speak once its window cannot.
void Tell(const QString &line);

} // namespace tavrelpd
