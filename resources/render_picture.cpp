// Renders one of the program's SVG pictures at build time:
//   render_picture IN.svg OUT --scale N [--grey]   N times the picture's own size
//   render_picture IN.svg OUT --size N             N by N pixels, for the icon
// The picture's own size is the one its SVG gives, so no size is written down twice. OUT ending
// in ".png" is a PNG for the desktop to show; any other name gets the pixels in the form the
// program reads back at run time.

#include "picture_format.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Usage(const char *program) {
    std::fprintf(stderr, "usage: %s IN.svg OUT (--scale N [--grey] | --size N)\n", program);
    return EXIT_FAILURE;
}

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
        return Usage(argv[0]);
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: not a picture\n", argv[1]);
        return EXIT_FAILURE;
    }
    const int number = std::atoi(argv[4]);
    QSize size;
    if (std::strcmp(argv[3], "--scale") == 0) {
        size = renderer.defaultSize() * number;
    } else if (std::strcmp(argv[3], "--size") == 0) {
        size = QSize(number, number);
    }
    if (size.isEmpty()) {
        return Usage(argv[0]);
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (argc > 5 && std::strcmp(argv[5], "--grey") == 0) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    if (!(output.endsWith(QStringLiteral(".png")) ? image.save(output, "PNG")
                                                  : WritePixels(image, output))) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
