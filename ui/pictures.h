#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace tavrelpd {

// Draws one of the program's pictures at its size on the screen, with as many pixels as the
// screen's scale asks for, so it is never blown up from a smaller bitmap.
QPixmap RenderPicture(const QString &name, QSize size, qreal devicePixelRatio,
                      QImage::Format format = QImage::Format_ARGB32_Premultiplied);

QIcon ProgramIcon();

} // namespace tavrelpd
