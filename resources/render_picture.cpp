// Renders one of the program's SVG pictures at build time to pixels of the given size, in the
// form the program reads back at run time: render_picture IN.svg OUT WIDTH HEIGHT [grey].

#include "picture_format.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool WritePixels(const QImage &image, const QString &path) {
    tavrelpd::PictureHeader header{};
    std::memcpy(header.magic, tavrelpd::kPictureMagic, sizeof header.magic);
    header.width = static_cast<std::uint32_t>(image.width());
    header.height = static_cast<std::uint32_t>(image.height());
    header.bytesPerLine = static_cast<std::uint32_t>(image.bytesPerLine());
    header.format = static_cast<std::uint32_t>(image.format());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(reinterpret_cast<const char *>(&header), sizeof header) == sizeof header &&
           file.write(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()) ==
               image.sizeInBytes() &&
           file.flush();
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s IN.svg OUT WIDTH HEIGHT [grey]\n", argv[0]);
        return EXIT_FAILURE;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: not a picture\n", argv[1]);
        return EXIT_FAILURE;
    }
    QImage image(std::atoi(argv[3]), std::atoi(argv[4]), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (argc > 5 && std::strcmp(argv[5], "grey") == 0) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
    }
    if (!WritePixels(image, QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
