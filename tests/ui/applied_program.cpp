// The whole program as a user starts it, with one real Apply made as soon as its window is up;
// it then runs until something ends it. An option of its own may come first, naming what each
// line on standard input does:
//   --on-input=exit        exit(), as a toolkit may end a program whose display has gone away
//   --on-input=throw       an exception out of an event handler
//   --on-input=vanish      _exit() from another thread, as abrupt as the out-of-memory killer
//   --on-input=close       a click on Exit
//   --on-input=exit-apply  a click on Exit, then one on Apply that was queued behind it
//   --on-input=drop        the folder the line names dropped on the window, as from a file manager
//   --on-input=apply       another Apply of the same description for each line
//   --on-input=minimise    the first line minimises the window; each later one prints whether it
//                          is minimised still
// Any of these as "unapplied-close" and so on makes no Apply first.
// Every other argument is the program's own command line.

#include "applied_program.h"

#include "frm_tavrelpd.h"
#include "run_program.h"

#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSocketNotifier>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace {

const QByteArray kUnapplied = "unapplied-";

void Click(tavrelpd::frmTavrelPD &window, const char *button) {
    QTest::mouseClick(window.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
}

void Say(const char *line) {
    std::puts(line);
    std::fflush(stdout);
}

void ApplyHello(tavrelpd::frmTavrelPD &window) {
    window.findChild<QLineEdit *>(QStringLiteral("txtNewDscrptn"))
        ->setText(QStringLiteral("Hello"));
    Click(window, "bttnApply");
    Say("applied");
}

void Drop(tavrelpd::frmTavrelPD &window, const QByteArray &folder) {
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(QFile::decodeName(folder))});
    // Qt hands a drop to the widget that took the drag as it entered, as a file manager's would.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
}

void OnEachLine(tavrelpd::frmTavrelPD &window, const QByteArray &action) {
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
    QObject::connect(input, &QSocketNotifier::activated, &window, [&window, action] {
        char line[4096];
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line);
        if (got <= 0) {
            return;
        }
        if (action == "drop") {
            Drop(window, QByteArray(line, got).trimmed());
            return;
        }
        if (action == "apply") {
            for (const char byte : std::string_view(line, static_cast<std::size_t>(got))) {
                if (byte == '\n') {
                    ApplyHello(window);
                }
            }
            return;
        }
        if (action == "minimise") {
            if (!window.isMinimized()) {
                static bool once = false;
                if (!once) {
                    once = true;
                    window.showMinimized();
                    Say("minimised");
                    return;
                }
            }
            Say(window.isMinimized() ? "minimised" : "shown");
            return;
        }
        if (action == "exit") {
            std::exit(tavrelpd::testing::kExitStandIn);
        }
        if (action == "throw") {
            throw std::runtime_error("thrown from an event handler");
        }
        if (action == "vanish") {
            std::thread([] { ::_exit(tavrelpd::testing::kExitStandIn); }).join();
        }
        Click(window, "bttnExit");
        if (action == "exit-apply") {
            window.findChild<QLineEdit *>(QStringLiteral("txtNewDscrptn"))
                ->setText(QStringLiteral("After"));
            Click(window, "bttnApply");
        }
        Say(window.isVisible() ? "still open" : "closed");
    });
}

} // namespace

int main(int argc, char *argv[]) {
    QByteArray action;
    const QByteArray option = "--on-input=";
    if (argc > 1 && QByteArray(argv[1]).startsWith(option)) {
        action = QByteArray(argv[1]).mid(option.size());
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    return tavrelpd::RunProgram(argc, argv, [&action](tavrelpd::frmTavrelPD &window) {
        if (action.startsWith(kUnapplied)) {
            action = action.mid(kUnapplied.size());
            Say("unapplied");
        } else {
            ApplyHello(window);
        }
        if (!action.isEmpty()) {
            OnEachLine(window, action);
        }
    });
}
