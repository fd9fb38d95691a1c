// The least a window like ours costs to open: a bare Qt window of the same size with the same
// widgets in the same places (a line edit with a small label in it, three buttons, four labels,
// one of them in 12 points, and three pictures of the same sizes), that reads the same three
// files of the folder it starts in first, to set the program's start-up time and memory against.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

namespace {

void AddLabel(QWidget &window, const char *text, const QRect &place) {
    (new QLabel(QString::fromUtf8(text), &window))->setGeometry(place);
}

void AddPicture(QWidget &window, const QRect &place) {
    QPixmap picture(place.size());
    picture.fill(Qt::darkBlue);
    auto *label = new QLabel(&window);
    label->setPixmap(picture);
    label->setGeometry(place);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    // Kept for the run, as the program keeps them.
    QList<QByteArray> files;
    for (const char *name : {"tavrel.dat", "TavrelPD.dat", "TavrelPD.txt"}) {
        QFile file(QString::fromLatin1(name));
        files << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QWidget window;
    window.setFixedSize(338, 141);
    window.setWindowTitle(QStringLiteral("Baseline"));
    auto *box = new QLineEdit(QStringLiteral("Enter your program description here"), &window);
    box->setGeometry(64, 86, 269, 19);
    auto *meter = new QLabel(QStringLiteral("35/100"), box);
    QFont small = meter->font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    meter->setFont(small);
    meter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    meter->setGeometry(225, 0, 41, 19);
    box->setTextMargins(0, 0, 44, 0);
    int left = 64;
    for (const char *caption : {"Exit", "Help", "Apply"}) {
        (new QPushButton(QString::fromLatin1(caption), &window))->setGeometry(left, 112, 77, 25);
        left += 96;
    }
    AddLabel(window, "Made for", {8, 8, 89, 17});
    AddLabel(window, "Tavrel", {24, 23, 49, 17});
    AddLabel(window, "for TI-86 shells", {8, 40, 121, 17});
    auto *arrow = new QLabel(QStringLiteral("\u00BB"), &window);
    QFont twelvePoint = arrow->font();
    twelvePoint.setPointSizeF(12);
    arrow->setFont(twelvePoint);
    arrow->setGeometry(8, 20, 17, 17);
    AddPicture(window, {200, 8, 128, 64});
    AddPicture(window, {8, 88, 36, 35});
    AddPicture(window, {0, 52, 188, 33});
    window.show();
    return QApplication::exec();
}
