// The program as it starts up, with one real Apply already made; it then runs until something
// ends it. With the argument "exit" it ends itself through exit(), as Qt does when the display
// goes away, as soon as a line arrives on its standard input.

#include "frm_tavrelpd.h"
#include "termination_signals.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    tavrelpd::frmTavrelPD window;
    tavrelpd::CloseOnTerminationSignals(window);
    window.show();

    window.findChild<QLineEdit *>(QStringLiteral("txtNewDscrptn"))
        ->setText(QStringLiteral("Hello"));
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("bttnApply")), Qt::LeftButton);
    std::puts("applied");
    std::fflush(stdout);

    if (argc > 1 && QByteArrayView(argv[1]) == "exit") {
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
        QObject::connect(input, &QSocketNotifier::activated, [] { std::exit(EXIT_FAILURE); });
    }
    return QApplication::exec();
}
