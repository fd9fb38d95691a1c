#include "pictures.h"

namespace tavrelpd {

QPixmap Picture(const QString &name, qreal devicePixelRatio) {
    const bool doubled = devicePixelRatio > 1.0;
    QPixmap picture(QStringLiteral(":/tavrelpd/%1%2.png").arg(name, doubled ? "@2x" : ""));
    picture.setDevicePixelRatio(doubled ? 2.0 : 1.0);
    return picture;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        icon.addFile(QStringLiteral(":/tavrelpd/icon-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace tavrelpd
