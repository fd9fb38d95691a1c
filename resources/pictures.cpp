#include "pictures.h"

#include "picture_format.h"

#include <QResource>

#include <cstring>

namespace tavrelpd {
namespace {

// The pixels built in under this name; a null image if there are none.
QImage BuiltInImage(const QString &name) {
    const QByteArray bytes =
        QResource(QStringLiteral(":/tavrelpd/%1.pixels").arg(name)).uncompressedData();
    PictureHeader header{};
    if (bytes.size() < qsizetype(sizeof header)) {
        return {};
    }
    std::memcpy(&header, bytes.constData(), sizeof header);
    const qsizetype pixelBytes = qsizetype(header.bytesPerLine) * header.height;
    if (std::memcmp(header.magic, kPictureMagic, sizeof header.magic) != 0 ||
        bytes.size() != qsizetype(sizeof header) + pixelBytes) {
        return {};
    }
    // A copy: the built-in bytes carry no promise of the alignment that QImage needs.
    return QImage(reinterpret_cast<const uchar *>(bytes.constData() + sizeof header),
                  int(header.width), int(header.height), qsizetype(header.bytesPerLine),
                  QImage::Format(header.format))
        .copy();
}

} // namespace

QPixmap Picture(const QString &name, qreal devicePixelRatio) {
    const bool doubled = devicePixelRatio > 1.0;
    QPixmap picture = QPixmap::fromImage(BuiltInImage(doubled ? name + "@2x" : name));
    picture.setDevicePixelRatio(doubled ? 2.0 : 1.0);
    return picture;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : kIconSizes) {
        icon.addPixmap(QPixmap::fromImage(BuiltInImage(QStringLiteral("icon-%1").arg(size))));
    }
    return icon;
}

} // namespace tavrelpd
