// Renders one of the program's SVG pictures to a PNG of the given size in pixels, at build time,
// so that the program itself opens without parsing SVG: render_picture IN.svg OUT.png WIDTH HEIGHT
// [grey].

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[]) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s IN.svg OUT.png WIDTH HEIGHT [grey]\n", argv[0]);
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
    if (!image.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
