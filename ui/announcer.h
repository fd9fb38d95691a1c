#pragma once

#include <QString>

namespace tavrelpd {

// Has a screen reader speak `text` now, as the news of the object the user is in; nothing where
// no screen reader listens.
void Announce(const QString &text);

} // namespace tavrelpd
