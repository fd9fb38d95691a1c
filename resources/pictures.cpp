#include "pictures.h"

#include "picture_format.h"

#include <QDirIterator>
#include <QResource>

#include <cstring>

namespace tavrelpd {
namespace {

// The pixels built in at this resource path; a null image if there are none.
QImage BuiltInImage(const QString &path) {
    const QByteArray bytes = QResource(path).uncompressedData();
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
    QPixmap picture = QPixmap::fromImage(
        BuiltInImage(QStringLiteral(":/tavrelpd/%1%2.pixels").arg(name, doubled ? "@2x" : "")));
    picture.setDevicePixelRatio(doubled ? 2.0 : 1.0);
    return picture;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (QDirIterator sizes(QStringLiteral(":/tavrelpd/icons")); sizes.hasNext();) {
        sizes.next();
        icon.addPixmap(QPixmap::fromImage(BuiltInImage(sizes.fileInfo().filePath())));
    }
    return icon;
}

} // namespace tavrelpd
