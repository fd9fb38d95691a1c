#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tavrelpd {

// One of the program's pictures, with as many pixels as the screen's scale asks for, so it is
// never blown up from a smaller bitmap.
QPixmap Picture(const QString &name, qreal devicePixelRatio);

// The icon at each size the build drew it at.
QIcon ProgramIcon();

} // namespace tavrelpd
