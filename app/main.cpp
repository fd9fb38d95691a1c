#include "frm_tavrelpd.h"
#include "termination_signals.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrel Program Description"));
    QApplication::setDesktopFileName(QStringLiteral("tavrelpd"));
    tavrelpd::frmTavrelPD window;
    tavrelpd::CloseOnTerminationSignals(window);
    window.show();
    return QApplication::exec();
}
