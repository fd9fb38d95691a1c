#include "run_program.h"

#include "command_line.h"
#include "destroyed_window.h"
#include "end_of_run.h"
#include "exit_status.h"
#include "one_copy.h"
#include "tell.h"
#include "termination_signals.h"

#include "frm_tavrelpd.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>

#include <unistd.h>

namespace tavrelpd {
namespace {

int Say(int status, const QString &line) {
    Tell(line);
    return status;
}

// A second copy on a locked folder writes nothing: it only asks the first to come forward.
int RunAsSecondCopy(const QString &folder, const QString &socketPath, char *argv[]) {
    int onlyTheName = 1;
    const QCoreApplication application(onlyTheName, argv);
    if (AskToShowWindow(socketPath)) {
        return Say(kEndedWell,
                   QStringLiteral("another copy works in '%1'; its window is brought to the front")
                       .arg(folder));
    }
    return Say(kFolderInUse,
               QStringLiteral("another copy works in '%1' and does not answer").arg(folder));
}

void BringToFront(QWidget &window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

int RunWindow(const QString &socketPath, char *argv[],
              const std::function<void(frmTavrelPD &)> &whenShown) {
    // The command line has been read: Qt gets no options of its own.
    int onlyTheName = 1;
    QApplication application(onlyTheName, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    std::optional<EndOfRun> endOfRun;
    frmTavrelPD window([&endOfRun] { return endOfRun->UserEnds(); });
    endOfRun.emplace(window.State());
    if (!window.MissingFile().isEmpty()) {
        Tell(QStringLiteral("'%1' is missing in '%2'; start the program on Tavrel's folder: "
                            "tavrelpd FOLDER")
                 .arg(window.MissingFile(), QDir::currentPath()));
    }
    OnTerminationSignal(window, [&endOfRun](const QString &name) {
        QCoreApplication::exit(endOfRun->MustEnd(("ended by " + name).toStdString()));
    });
    AnswerOtherCopies(window, socketPath, [&window] { BringToFront(window); });

    window.show();
    const DestroyedWindowWatch watch(window, [&endOfRun] {
        QCoreApplication::exit(endOfRun->MustEnd("its window was destroyed"));
    });
    if (whenShown) {
        whenShown(window);
    }
    QApplication::exec();
    return endOfRun->MustEnd("the event loop ended");
}

} // namespace

int RunProgram(int argc, char *argv[], const std::function<void(frmTavrelPD &)> &whenShown) {
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel Program Description"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRELPD_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrelpd"));

    const auto commandLine = ReadCommandLine(argc, argv);
    if (const auto *answered = std::get_if<Answered>(&commandLine)) {
        return answered->status;
    }
    const QString given = std::get<WorkIn>(commandLine).folder;
    const QString folder = given.isEmpty() ? QStringLiteral(".") : given;
    const QFileInfo info(folder);
    if (!info.isDir()) {
        return Say(kBadCommandLine, (info.exists() ? QStringLiteral("'%1' is not a folder")
                                                   : QStringLiteral("there is no folder '%1'"))
                                        .arg(folder));
    }

    auto lock = LockFolder(folder);
    if (const auto *cannot = std::get_if<CannotOpen>(&lock)) {
        return Say(kBadCommandLine,
                   QStringLiteral("cannot open the folder '%1': %2").arg(folder, cannot->reason));
    }
    const QString shown = info.absoluteFilePath();
    if (const auto *inUse = std::get_if<InUse>(&lock)) {
        return RunAsSecondCopy(shown, inUse->socketPath, argv);
    }
    // From here on every file is read and written in that folder, by the names it holds.
    const Locked &locked = std::get<Locked>(lock);
    if (::fchdir(locked.folder.get()) != 0) {
        return Say(kBadCommandLine, QStringLiteral("cannot work in the folder '%1'").arg(shown));
    }
    if (const QString failed = CatchTerminationSignals(); !failed.isEmpty()) {
        return Say(kNoSignalHandling,
                   QStringLiteral("cannot make sure that a signal ends the program cleanly (%1); "
                                  "not starting")
                       .arg(failed));
    }
    return RunWindow(locked.socketPath, argv, whenShown);
}

} // namespace tavrelpd
