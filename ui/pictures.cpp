/*
 * Both functions draw on the program's SVG resources, one rendering to a pixmap, the other leaving
 * the sizes to QIcon.
 */
#include "pictures.h"

#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>

namespace tavrelpd {

QPixmap RenderPicture(const QString &name, QSize size, qreal devicePixelRatio,
                      QImage::Format format) {
    QSvgRenderer renderer(QStringLiteral(":/tavrelpd/%1.svg").arg(name));
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // The painter must let go of the image before it is replaced by its converted copy.
    painter.end();
    image = image.convertToFormat(format);
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(image);
}

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/tavrelpd/icon.svg"));
}

} // namespace tavrelpd
