#include "run_program.h"

#include "come_forward.h"
#include "command_line.h"
#include "copy_server.h"
#include "destroyed_window.h"
#include "exit_status.h"
#include "folder_choice.h"
#include "one_copy.h"
#include "remembered_folder.h"
#include "run.h"
#include "tell.h"

#include "frm_tavrelpd.h"
#include "pictures.h"
#include "tavrelpd/data_files.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

// A write that would pass a file-size limit, or reach a pipe nobody reads, then fails with an
// error that the program reports, rather than ending it.
void IgnoreSignalsOfFailedWrites() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string Environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A second copy on a locked folder writes nothing: it only asks the first to come forward, and
// says what came of it; nothing, when no copy of this user's answered.
std::optional<int> AskTheFirstCopy(const std::string &folder, const InUse &inUse,
                                   std::string &unanswered) {
    if (!inUse.socketPath) {
        unanswered = "; it cannot be asked, for no path of a socket is short enough";
        return std::nullopt;
    }
    const Tokens tokens{Environment("XDG_ACTIVATION_TOKEN"), Environment("DESKTOP_STARTUP_ID")};
    const std::string works = "another copy works in " + Quoted(AsWholePath(folder));
    switch (AskToComeForward(*inUse.socketPath, tokens)) {
    case Reply::Raised:
        return Say(kEndedWell,
                   works + "; it was asked to come forward, and its window is in front");
    case Reply::Asked:
        return Say(kEndedWell, works + "; it was asked to come forward, and asked the desktop to "
                                       "bring it forward");
    case Reply::NoToken:
        return Say(kEndedWell, works + "; it was asked to come forward, but its window could not "
                                       "be brought forward: the desktop gave no token");
    case Reply::NotBelieved:
        unanswered = "; a process of another user's answered in its place, and was not believed";
        return std::nullopt;
    case Reply::NoAnswer:
        break;
    }
    return std::nullopt;
}

// Runs `later` once the window has first been painted, so that it costs the start nothing.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget &window, std::function<void()> later)
        : QObject(&window), later_(std::move(later)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, std::move(later_));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> later_;
};

void AfterFirstPaint(QWidget &window, std::function<void()> later) {
    new FirstPaint(window, std::move(later));
}

// The toolkit links the program to the accessibility bus as the window's first control is made,
// and first waits for the session bus, through which that bus is found. Reached on a thread of
// its own as the window begins to be made, the session bus is there by then. Only where the
// toolkit would reach it, and only one the session names: none is started for the program.
void ReachTheSessionBusBeside() {
    const QString platform = QGuiApplication::platformName();
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))) {
        return;
    }
    try {
        std::thread([] { QDBusConnection::sessionBus(); }).detach();
    } catch (const std::system_error &) {
        // reached as the toolkit reaches it
    }
}

// How a window's run ended: with this status, and where the user chose to work next, if anywhere.
struct WindowEnded {
    int status;
    std::optional<std::string> nextFolder;
    std::string carried; // what the window hands on to the next, as CarriedOver reads it
};

// What a window hands on to the one in the next folder, in the environment of the program
// started there: the text typed and the window's place.
constexpr char kCarriedOver[] = "TAVRELPD_CARRIED_OVER";

// A text longer than any description is left behind: the environment has a limit of its own.
std::string CarryOver(const frmTavrelPD &window) {
    constexpr qsizetype kCarriedAtMost = 1024;
    const QString typed = window.TypedText();
    const QPoint place = window.geometry().topLeft();
    return std::to_string(place.x()) + " " + std::to_string(place.y()) + "\n" +
           (typed.size() <= kCarriedAtMost ? typed.toStdString() : std::string());
}

// What the window in the folder before handed on, taken from the environment, where it did.
std::optional<std::pair<QPoint, QString>> CarriedOver() {
    const char *carried = std::getenv(kCarriedOver);
    if (carried == nullptr) {
        return std::nullopt;
    }
    const QString all = QString::fromUtf8(carried);
    ::unsetenv(kCarriedOver);
    const qsizetype lineEnd = all.indexOf(QLatin1Char('\n'));
    const QStringList place = all.left(lineEnd).split(QLatin1Char(' '));
    if (lineEnd < 0 || place.size() != 2) {
        return std::nullopt;
    }
    return std::pair{QPoint(place[0].toInt(), place[1].toInt()), all.mid(lineEnd + 1)};
}

// The word in the window for how a start found its folder, where it found it other than named
// or here.
QString FoundInAWord(ChosenFolder::How how) {
    switch (how) {
    case ChosenFolder::How::Remembered:
        return frmTavrelPD::tr("last folder");
    case ChosenFolder::How::FoundInWine:
        return frmTavrelPD::tr("found in Wine");
    case ChosenFolder::How::SeveralInWine:
        return frmTavrelPD::tr("several in Wine");
    case ChosenFolder::How::Named:
    case ChosenFolder::How::Here:
        break;
    }
    return {};
}

WindowEnded RunWindow(Run &run, const ChosenFolder &startedIn, char *argv[],
                      const std::function<void(frmTavrelPD &)> &whenShown) {
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel Program Description"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRELPD_VERSION));
    // The desktop finds the program's entry and icon by it, on Wayland above all.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tavrelpd"));
    // The command line has been read: Qt gets no options of its own.
    int onlyTheName = 1;
    QApplication application(onlyTheName, argv);
    ReachTheSessionBusBeside();
    QApplication::setQuitOnLastWindowClosed(false);

    const RunPlace &place = run.Place();
    LoadedFolder loaded = run.TakeLoaded();
    const bool foundAllThree = std::holds_alternative<Loaded>(loaded.loaded);
    const std::string refused =
        foundAllThree ? std::string() : std::get<LoadFailure>(loaded.loaded).refused;
    frmTavrelPD window(run, std::move(loaded));
    QObject::connect(&window, &frmTavrelPD::runEnded, &window,
                     [&run] { QCoreApplication::exit(run.Status()); });
    QObject::connect(&window, &frmTavrelPD::writeFailed, &window, [](const QString &reason) {
        Tell("Apply could not write tavrel.dat: " + reason.toStdString());
    });
    QObject::connect(&window, &frmTavrelPD::recentNotRemembered, &window, [] {
        Tell("the settings file cannot be written, so no description is remembered for the next "
             "runs");
    });
    // Another folder ends this run as Exit does; the next begins there once this one is settled.
    std::optional<std::string> nextFolder;
    std::string carried;
    // A folder that cannot be worked in is refused before this run ends for it.
    QObject::connect(&window, &frmTavrelPD::folderChosen, &window,
                     [&window, &nextFolder, &carried](const QString &chosen) {
                         const std::string folder = QFile::encodeName(chosen).toStdString();
                         if (const std::optional<std::string> why = WhyNotAFolderToWorkIn(folder)) {
                             Tell(Quoted(folder) + " cannot be worked in: " + *why);
                             window.RefuseFolder(chosen, QString::fromStdString(*why));
                             return;
                         }
                         nextFolder = folder;
                         carried = CarryOver(window);
                         if (!window.close()) {
                             nextFolder.reset();
                         }
                     });
    if (!window.MissingFile().isEmpty()) {
        Tell((refused.empty() ? Quoted(window.MissingFile().toStdString()) + " is missing"
                              : refused) +
             " in " + Quoted(place.folder) +
             "; choose Tavrel's folder in the window (Ctrl+O), or start the program on it: "
             "tavrelpd FOLDER");
    }
    const Locked &locked = run.Lock();
    if (locked.othersMayWork) {
        Tell("someone else holds a lock on " + Quoted(place.folder) +
             ": another user may be working in it");
        window.NoteOthersMayWorkHere();
    }
    if (const auto handedOn = CarriedOver()) {
        window.TakeOver(handedOn->first, handedOn->second);
        window.Note(
            frmTavrelPD::tr("folder changed"),
            frmTavrelPD::tr("works in %1 now").arg(QString::fromStdString(Quoted(place.folder))));
    } else if (!startedIn.told.empty()) {
        window.Note(FoundInAWord(startedIn.how), QString::fromStdString(startedIn.told));
    }
    if (!run.EarlierRun().empty()) {
        window.NoteEarlierRun(QString::fromStdString(run.EarlierRun()));
    }
    std::unique_ptr<CopyServer> secondCopies;
    if (locked.socketPath) {
        secondCopies = std::make_unique<CopyServer>(
            *locked.socketPath,
            [&window](const Tokens &tokens, CopyServer::Reply reply) {
                ComeForward(window, tokens, std::move(reply));
            },
            nullptr);
    } else {
        Tell("neither the runtime folder nor the state folder has a path short enough for a "
             "socket, so a second copy cannot ask this one to come forward");
    }

    window.show();
    const auto watch =
        WatchForADestroyedWindow(window, [&run] { QCoreApplication::exit(run.MustEnd()); });
    // Just after the window is first drawn: the journal made ahead, and the icon sent to the
    // desktop (its pictures at all their sizes, made and sent to the X server, were a fiftieth of
    // the start).
    AfterFirstPaint(window, [&run, &place, foundAllThree] {
        run.MakeJournalAhead();
        QApplication::setWindowIcon(ProgramIcon());
        if (foundAllThree) {
            RememberFolder(place.folder);
        }
    });
    if (whenShown) {
        whenShown(window);
    }
    QApplication::exec();
    return {run.MustEnd(), nextFolder, carried};
}

// The program again, on the folder chosen, in this process: the run here is settled and its
// guardian gone, and the locks close with the old program.
int WorkInAnotherFolder(char *argv[], const std::string &folder, const std::string &carried) {
    std::fflush(nullptr);
    ::setenv(kCarriedOver, carried.c_str(), 1);
    char separator[] = "--";
    std::string chosen = folder;
    char *arguments[] = {argv[0], separator, chosen.data(), nullptr};
    ::execv("/proc/self/exe", arguments);
    return Say(kBadCommandLine,
               "cannot start again on " + Quoted(folder) + ": " + std::strerror(errno));
}

} // namespace

int RunProgram(int argc, char *argv[], const std::function<void(frmTavrelPD &)> &whenShown) {
    IgnoreSignalsOfFailedWrites();
    const auto commandLine = ReadCommandLine(argc, argv);
    if (const auto *answered = std::get_if<Answered>(&commandLine)) {
        return answered->status;
    }
    if (std::get<WorkIn>(commandLine).settleOnly) {
        return SettleJournals(std::get<WorkIn>(commandLine).folder);
    }
    const ChosenFolder chosen =
        FolderToWorkIn(std::get<WorkIn>(commandLine).folder,
                       {RememberedFolder, [] { return TavrelFoldersInWine(); }});
    Tell(chosen.told);
    const std::string &folder = chosen.folder;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return Say(kBadCommandLine, "there is no folder " + Quoted(folder));
    }
    if (!S_ISDIR(info.st_mode)) {
        return Say(kBadCommandLine, Quoted(folder) + " is not a folder");
    }

    LockResult lock = LockFolder(folder);
    if (const auto *inUse = std::get_if<InUse>(&lock)) {
        std::string unanswered;
        if (const auto answered = AskTheFirstCopy(folder, *inUse, unanswered)) {
            return *answered;
        }
        // The copy that holds the folder may be ending, its guardian putting its data file back.
        constexpr int kWaitForAnEndingCopyMs = 3000;
        lock = LockFolder(folder, kWaitForAnEndingCopyMs);
        if (std::holds_alternative<InUse>(lock)) {
            return Say(kFolderInUse, "another copy works in " + Quoted(AsWholePath(folder)) +
                                         " and does not answer" + unanswered);
        }
    }
    if (const auto *cannot = std::get_if<CannotLock>(&lock)) {
        return Say(cannot->status, cannot->status == kCannotKeepSafe
                                       ? cannot->reason +
                                             "; not starting, for a second copy could then undo "
                                             "what this one writes"
                                       : cannot->reason);
    }
    auto begun = Run::Begin(std::move(std::get<Locked>(lock)));
    if (const auto *refused = std::get_if<Run::Refused>(&begun)) {
        return Say(refused->status, refused->line);
    }
    Run &run = *std::get<std::unique_ptr<Run>>(begun);
    const WindowEnded ended = RunWindow(run, chosen, argv, whenShown);
    if (ended.nextFolder) {
        return WorkInAnotherFolder(argv, *ended.nextFolder, ended.carried);
    }
    // The data file is settled: what is left, the system frees faster than a teardown would.
    std::fflush(nullptr);
    std::_Exit(ended.status);
}

} // namespace tavrelpd
