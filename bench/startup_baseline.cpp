// The least a window like ours costs to open: a bare Qt window of the same size with one line
// edit and three buttons, to set the program's start-up time and memory against.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(338, 141);
    window.setWindowTitle(QStringLiteral("Baseline"));
    (new QLineEdit(QStringLiteral("Enter your program description here"), &window))
        ->setGeometry(64, 86, 269, 19);
    int left = 64;
    for (const char *caption : {"Exit", "Help", "Apply"}) {
        (new QPushButton(QString::fromLatin1(caption), &window))->setGeometry(left, 112, 77, 25);
        left += 96;
    }
    window.show();
    return QApplication::exec();
}
