#include "tell.h"

#include <cstdio>

namespace tavrelpd {

void Tell(const QString &line) {
    std::fprintf(stderr, "tavrelpd: %s\n", line.toLocal8Bit().constData());
}

} // namespace tavrelpd
