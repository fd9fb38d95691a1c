#include "applied_program.h"
#include "displays.h"
#include "program_folder.h"
#include "qtest_printers.h"
#include "started_processes.h"

#include "tavrelpd/file_descriptor.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrelpd {

namespace fs = std::filesystem;
using testing::kStartUpData;
using testing::ReadBytes;
using testing::ScratchDirectory;

const QByteArray kApplied = "; settings\r\ndescription=Hello\r\n";
const QByteArray kStartUp = QByteArray::fromStdString(kStartUpData);
constexpr int kCrashed = -1; // ended by a signal, with no exit status
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer ends a program that faults with a report and this status of its own.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr int kRestoredWithinMs = 5000;

// Runs the whole program with one Apply made, then ends it every way a run can end: as the user
// ends it, from outside (a logout, a kill, a crash, a lost display) and with the data file out of
// reach; and looks at what it leaves: the data file, the recovery file, standard error, and no
// process behind. Tavrel's folder is tavrel/ in the scratch folder, beside the state and home
// folders that the program may save to.
class EndOfRunTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScratchDirectory> scratch_;
    QProcess program_;
    pid_t guardian_ = 0;
    QProcessEnvironment environment_;
    QStringList asAnOrdinaryUser_;
    QString programPath_;

    fs::path Root() const { return scratch_->path(); }
    fs::path Folder() const { return Root() / "tavrel"; }
    QString Path(const fs::path &path) const { return QString::fromStdString(path.string()); }
    QByteArray DataFile() const {
        return QByteArray::fromStdString(ReadBytes(Folder() / "tavrel.dat"));
    }
    QByteArray StandardError() const {
        return QByteArray::fromStdString(ReadBytes(Root() / "stderr"));
    }
    std::vector<std::string> FolderNames() const { return ScratchDirectory::NamesIn(Folder()); }

    // A program that another user runs, copied where that user can reach it: the checkout
    // itself may be closed to others (a home folder, a mktemp folder), and stays as it is.
    QString Reachable(const char *program) const {
        const fs::path copy = Root() / "bin" / fs::path(program).filename();
        fs::create_directories(copy.parent_path());
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        fs::permissions(Root(), fs::perms(0755), fs::perm_options::add);
        fs::permissions(copy.parent_path(), fs::perms(0755));
        fs::permissions(copy, fs::perms(0755));
        return Path(copy);
    }

    // Everything the program starts with, an ordinary user included, can reach the scratch
    // folder; the program runs as that user where the test is root and asks for one, with a
    // runtime folder of that user's own.
    void RunAsAnOrdinaryUser() {
        if (::geteuid() != 0) {
            return;
        }
        asAnOrdinaryUser_ = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                             QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
        programPath_ = Reachable(APPLIED_PROGRAM);
        // The sanitizers' suppressions too, which the program reads as it ends.
        QString sanitizing = environment_.value(QStringLiteral("LSAN_OPTIONS"));
        static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
        if (const auto found = suppressions.match(sanitizing); found.hasMatch()) {
            sanitizing.replace(found.captured(1),
                               Reachable(found.captured(1).toLocal8Bit().constData()));
            environment_.insert(QStringLiteral("LSAN_OPTIONS"), sanitizing);
        }
        for (const fs::path &path : {Root(), Folder(), Root() / "state", Root() / "home"}) {
            fs::permissions(path, fs::perms::all);
        }
        for (const char *name : {"tavrel.dat", "TavrelPD.dat", "TavrelPD.txt"}) {
            fs::permissions(Folder() / name, fs::perms(0666));
        }
        QVERIFY(::chown((Root() / "runtime").c_str(), 65534, 65534) == 0);
    }

    // The program, behind any wrapper (prlimit, setpriv), started in Tavrel's folder.
    void Start(const QStringList &arguments, const QStringList &wrapper = {}) {
        QVERIFY(testing::StartListed(
            program_, asAnOrdinaryUser_ + wrapper + QStringList{programPath_} + arguments,
            Path(Folder()), environment_, Path(Root() / "stderr")));
    }

    void StartApplied(const QStringList &arguments = {}, const QStringList &wrapper = {}) {
        Start(arguments, wrapper);
        QVERIFY(WaitForOutput("applied"));
        QCOMPARE(DataFile(), kApplied);
        guardian_ = GuardianOf(static_cast<pid_t>(program_.processId()));
        QVERIFY(guardian_ > 0);
        testing::StartedProcesses::Add(guardian_);
    }

    // The program under a file-size limit smaller than what its first Apply writes, which fails
    // as on a full disk.
    void StartWithAFailedApply(const QStringList &arguments) {
        testing::WriteBytes(Folder() / "TavrelPD.dat",
                            std::string(64 * 1024, 'x') + testing::kTemplate);
        Start(arguments, {QStringLiteral("prlimit"), QStringLiteral("--fsize=16384")});
        QVERIFY(WaitForOutput("applied"));
        guardian_ = GuardianOf(static_cast<pid_t>(program_.processId()));
        testing::StartedProcesses::Add(guardian_);
        QCOMPARE(DataFile(), kStartUp);
    }

    // The guardian is the program's one child; behind a wrapper, the program is the wrapper's.
    static pid_t GuardianOf(pid_t process) {
        for (int depth = 0; depth < 3; ++depth) {
            std::ifstream children("/proc/" + std::to_string(process) + "/task/" +
                                   std::to_string(process) + "/children");
            pid_t child = 0;
            if (!(children >> child)) {
                return depth == 0 ? 0 : process;
            }
            process = child;
        }
        return process;
    }

    bool WaitForOutput(const QByteArray &line) {
        QByteArray output;
        while (!output.contains(line) && program_.waitForReadyRead(20000)) {
            output += program_.readAllStandardOutput();
        }
        return output.contains(line);
    }

    void Say(const QByteArray &line) { program_.write(line + "\n"); }

    void ExpectEnded(int exitCode) {
        QVERIFY2(program_.waitForFinished(20000), StandardError());
        if (exitCode == kCrashed) {
            QCOMPARE(program_.exitStatus(), QProcess::CrashExit);
        } else {
            QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
            QVERIFY2(program_.exitCode() == exitCode,
                     qPrintable(QStringLiteral("status %1, not %2: %3")
                                    .arg(program_.exitCode())
                                    .arg(exitCode)
                                    .arg(QString::fromLocal8Bit(StandardError()))));
        }
    }

    // The guardian has done what it had to and gone, leaving no process behind: the test is
    // the subreaper that an orphaned guardian falls to, so it can see it go.
    void ExpectGuardianGone() {
        QVERIFY(guardian_ > 0);
        int status = 0;
        QTRY_VERIFY_WITH_TIMEOUT(::waitpid(guardian_, &status, WNOHANG) == guardian_ ||
                                     (::kill(guardian_, 0) != 0 && errno == ESRCH),
                                 kRestoredWithinMs);
    }

    // A thread of the process's other than its main one, or 0 where it has none.
    static pid_t AnotherThreadOf(pid_t process) {
        for (const auto &task :
             fs::directory_iterator("/proc/" + std::to_string(process) + "/task")) {
            const pid_t thread = std::stoi(task.path().filename().string());
            if (thread != process) {
                return thread;
            }
        }
        return 0;
    }

    // Only ever to the program itself: a pid of 0 would signal the test's whole process group.
    void Signal(int signal) {
        const auto program = static_cast<pid_t>(program_.processId());
        QVERIFY2(program > 0, "the program is not running");
        QCOMPARE(::kill(program, signal), 0);
    }

    // Where the program saved the start-up content it could not put back, under `folder`.
    QStringList RecoveryFiles(const fs::path &folder) const {
        return QDir(Path(folder)).entryList({QStringLiteral("tavrel.dat-*")}, QDir::Files);
    }

    // Exactly one recovery file under `folder`, holding the start-up content, the user's alone,
    // and named on standard error.
    void ExpectSavedIn(const fs::path &folder) {
        const QStringList saved = RecoveryFiles(folder).filter(QRegularExpression("[0-9]$"));
        QCOMPARE(saved.size(), 1);
        const fs::path file = folder / saved.first().toStdString();
        QCOMPARE(QByteArray::fromStdString(ReadBytes(file)), kStartUp);
        struct stat info {};
        QCOMPARE(::stat(file.c_str(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600U);
        QCOMPARE(info.st_uid, asAnOrdinaryUser_.isEmpty() ? ::geteuid() : uid_t{65534});
        QVERIFY2(StandardError().contains(QByteArray::fromStdString(file.string())),
                 StandardError());
    }

    static bool SetFlags(const fs::path &path, int add) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        int flags = 0;
        const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                          (flags = add == 0 ? 0 : flags | add, true) &&
                          ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return done;
    }

    // Another user's program, doing what another_user does; killed with the test.
    QProcess *AnotherUser(const QStringList &arguments) {
        auto *process = new QProcess(this);
        others_.push_back(process);
        process->start(QStringLiteral("setpriv"),
                       QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                   QStringLiteral("--clear-groups"), Reachable(ANOTHER_USER)} +
                           arguments);
        process->waitForStarted();
        testing::StartedProcesses::Add(static_cast<pid_t>(process->processId()));
        return process;
    }

    static bool Ready(QProcess &process) {
        QByteArray output;
        while (!output.contains("ready") && process.waitForReadyRead(10000)) {
            output += process.readAllStandardOutput();
        }
        return output.contains("ready");
    }

    // Where the first copy answers: the runtime folder the test gives it.
    fs::path SocketPath() const {
        struct stat folder {};
        ::stat(Folder().c_str(), &folder);
        return Root() / "runtime" /
               ("tavrelpd-" + std::to_string(folder.st_dev) + "-" + std::to_string(folder.st_ino) +
                ".socket");
    }

    // A second copy, as the user runs it: its status and what it said.
    std::pair<int, QByteArray> RunASecondCopy() {
        QProcess second;
        second.setWorkingDirectory(Path(Folder()));
        second.setProcessEnvironment(environment_);
        second.start(QStringLiteral(PROGRAM));
        second.waitForFinished(20000);
        return {second.exitCode(), second.readAllStandardError()};
    }

    // A dock ties the window to its menu entry by the window's X11 class.
    void ExpectTheDesktopEntryNamesTheWindowsClass() {
        QProcess xprop;
        xprop.setProcessEnvironment(environment_);
        xprop.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("xprop -id $(xdotool search --pid %1 --name "
                                    "'^Tavrel Program Description$' | head -n 1) WM_CLASS")
                         .arg(program_.processId())});
        QVERIFY(xprop.waitForFinished(20000));
        const QByteArray told = xprop.readAllStandardOutput();
        QFile entry(QStringLiteral(DESKTOP_ENTRY));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        static const QRegularExpression named(QStringLiteral("^StartupWMClass=(.*)$"),
                                              QRegularExpression::MultilineOption);
        const QString wmClass = named.match(QString::fromUtf8(text)).captured(1);
        QVERIFY2(!wmClass.isEmpty() &&
                     told.trimmed().endsWith(QByteArray("\"") + wmClass.toUtf8() + "\""),
                 told);
    }

    // A folder, open/ in the scratch folder, that another user may write in.
    void OpenAFolderToAnotherUser() {
        fs::create_directory(Root() / "open");
        fs::permissions(Root(), fs::perms(0755));
        fs::permissions(Root() / "open", fs::perms::all);
    }

    // Gives the folder's journal, lock and all, the name that another device number would give it.
    void RenumberTheFoldersDevice() {
        const fs::path state = Root() / "state/tavrelpd";
        for (const auto &entry : fs::directory_iterator(state)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("tavrelpd-") &&
                (name.ends_with(".journal") || name.ends_with(".lock"))) {
                const std::string rest =
                    name.substr(name.find('-', std::string("tavrelpd-").size()));
                fs::rename(entry.path(), state / ("tavrelpd-999999" + rest));
            }
        }
    }

    // A run in `folder` with one Apply made, then it and its guardian killed together.
    void KilledTogetherIn(const fs::path &folder) {
        if (folder != Folder()) {
            fs::create_directory(folder);
            fs::current_path(folder);
            testing::WriteProgramFolder();
            fs::current_path(Folder());
        }
        Start({Path(folder)});
        QVERIFY(WaitForOutput("applied"));
        guardian_ = GuardianOf(static_cast<pid_t>(program_.processId()));
        QVERIFY(guardian_ > 0);
        testing::StartedProcesses::Add(guardian_);
        QCOMPARE(QByteArray::fromStdString(ReadBytes(folder / "tavrel.dat")), kApplied);
        QCOMPARE(::kill(guardian_, SIGKILL), 0);
        Signal(SIGKILL);
        ExpectEnded(kCrashed);
        ExpectGuardianGone();
    }

    // The journals in the state folder, of runs under way or left behind.
    QStringList Journals() const {
        return QDir(Path(Root() / "state/tavrelpd"))
            .entryList({QStringLiteral("*.journal")}, QDir::Files);
    }

    // `tavrelpd --settle`, or the login's `tavrelpd-settle`, with these arguments: its status and
    // what it said.
    std::pair<int, QByteArray> Settle(const QStringList &arguments, bool byTheLogins = false) {
        QProcess settle;
        settle.setProcessEnvironment(environment_);
        if (byTheLogins) {
            settle.start(QStringLiteral(SETTLE_PROGRAM), arguments);
        } else {
            settle.start(QStringLiteral(PROGRAM),
                         QStringList{QStringLiteral("--settle")} + arguments);
        }
        settle.waitForFinished(20000);
        return {settle.exitCode(), settle.readAllStandardError()};
    }

    std::vector<QProcess *> others_;

private slots:
    void initTestCase() { QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0); }

    void init() {
        scratch_ = std::make_unique<ScratchDirectory>();
        for (const char *folder : {"tavrel", "state", "home"}) {
            fs::create_directory(Root() / folder);
        }
        fs::current_path(Folder());
        testing::WriteProgramFolder();
        guardian_ = 0;
        asAnOrdinaryUser_.clear();
        programPath_ = QStringLiteral(APPLIED_PROGRAM);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment_.insert(QStringLiteral("XDG_STATE_HOME"), Path(Root() / "state"));
        environment_.insert(QStringLiteral("HOME"), Path(Root() / "home"));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(Root() / "config"));
        fs::create_directory(Root() / "runtime");
        fs::permissions(Root() / "runtime", fs::perms::owner_all);
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(Root() / "runtime"));
    }

    void cleanup() {
        for (QProcess *other : others_) {
            other->kill();
            other->waitForFinished();
            delete other;
        }
        others_.clear();
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished();
        }
        if (guardian_ > 0) {
            ::kill(guardian_, SIGKILL);
            ::waitpid(guardian_, nullptr, 0);
        }
        SetFlags(Folder(), 0);
        SetFlags(Folder() / "tavrel.dat", 0);
        ::umount2((Root() / "state").c_str(), MNT_DETACH);
        scratch_.reset();
    }

    // However the run ends, the data file is put back: by the program where it lives on to do
    // it, by its guardian where it does not (a signal it cannot survive, a crash, an abrupt
    // end). A signal that only tells of a broken pipe ends nothing.
    void everyEndRestoresTheStartUpContent_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("exitCode");
        for (const auto &[name, signal] : {std::pair{"SIGTERM", SIGTERM},
                                           {"SIGHUP", SIGHUP},
                                           {"SIGINT", SIGINT},
                                           {"SIGQUIT", SIGQUIT},
                                           {"SIGUSR1", SIGUSR1},
                                           {"SIGALRM", SIGALRM},
                                           {"SIGXCPU", SIGXCPU},
                                           {"SIGPWR", SIGPWR},
                                           {"SIGKILL", SIGKILL},
                                           {"SIGSEGV", SIGSEGV},
                                           {"SIGABRT", SIGABRT},
                                           {"SIGBUS", SIGBUS},
                                           {"SIGFPE", SIGFPE},
                                           {"SIGILL", SIGILL},
                                           {"SIGTRAP", SIGTRAP},
                                           {"SIGSYS", SIGSYS}}) {
            QTest::newRow(name) << signal << QString() << kCrashed;
        }
        QTest::newRow("SIGRTMIN") << int(SIGRTMIN) << QString() << kCrashed;
        QTest::newRow("SIGPIPE, then SIGTERM") << SIGPIPE << QString() << kCrashed;
        QTest::newRow("exit()") << 0 << QStringLiteral("exit") << testing::kExitStandIn;
        QTest::newRow("_exit() from a thread")
            << 0 << QStringLiteral("vanish") << testing::kExitStandIn;
        QTest::newRow("exception") << 0 << QStringLiteral("throw") << kCrashed;
        QTest::newRow("Exit") << 0 << QStringLiteral("close") << 0;
        QTest::newRow("Exit, then an Apply queued behind it")
            << 0 << QStringLiteral("exit-apply") << 0;
    }

    void everyEndRestoresTheStartUpContent() {
        QFETCH(int, signal);
        QFETCH(QString, input);
        StartApplied(input.isEmpty() ? QStringList()
                                     : QStringList{QStringLiteral("--on-input=") + input});
        if (signal == SIGPIPE) {
            Signal(SIGPIPE);
            QVERIFY(!program_.waitForFinished(300));
            QCOMPARE(DataFile(), kApplied);
            signal = SIGTERM;
        }
        if (signal != 0) {
            Signal(signal);
        } else {
            Say("");
        }
        QVERIFY(program_.waitForFinished(20000));
        const int ended =
            program_.exitStatus() == QProcess::CrashExit ? kCrashed : program_.exitCode();
        const bool faulted = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE;
        if (!(kSanitized && faulted && ended == 1)) {
            QTEST(ended, "exitCode");
        }
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
        ExpectGuardianGone();
        QCOMPARE(DataFile(), kStartUp);
        QCOMPARE(FolderNames(),
                 (std::vector<std::string>{"TavrelPD.dat", "TavrelPD.txt", "tavrel.dat"}));
        QVERIFY2(!fs::exists(fs::symlink_status(SocketPath())), "the socket was left behind");
        QCOMPARE(Journals(), QStringList());
        QVERIFY2(!QString::fromLocal8Bit(StandardError())
                      .contains(QRegularExpression(QStringLiteral("^tavrelpd: "),
                                                   QRegularExpression::MultilineOption)),
                 StandardError());
    }

    // A run that applies nothing leaves nothing behind either, however it ends: the journal made
    // ahead of a first Apply goes with it, and the data file was never touched.
    void aRunWithoutAnApplyLeavesNothing_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("Exit") << 0;
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }

    void aRunWithoutAnApplyLeavesNothing() {
        QFETCH(int, signal);
        Start({QStringLiteral("--on-input=unapplied-close")});
        QVERIFY(WaitForOutput("unapplied"));
        guardian_ = GuardianOf(static_cast<pid_t>(program_.processId()));
        testing::StartedProcesses::Add(guardian_);
        QTRY_COMPARE(Journals().size(), 1);
        if (signal != 0) {
            Signal(signal);
        } else {
            Say("");
        }
        QVERIFY(program_.waitForFinished(20000));
        ExpectGuardianGone();
        QCOMPARE(DataFile(), kStartUp);
        QCOMPARE(Journals(), QStringList());
        QVERIFY2(!StandardError().contains("tavrelpd: "), StandardError());
    }

    // A killed program may take a while to be gone (its memory taken down; here one of its
    // threads held at its end by a tracer, as a thread caught in a hung file system would be):
    // the guardian puts the data file back once the main thread, which alone writes it, has
    // ended, and tidies the journal only once the whole program has gone.
    void theGuardianRestoresBeforeAKilledProgramHasGone() {
        StartApplied();
        const auto program = static_cast<pid_t>(program_.processId());
        const pid_t held = AnotherThreadOf(program);
        if (held == 0) {
            QSKIP("the program has no thread but its main one");
        }
        if (::ptrace(PTRACE_SEIZE, held, nullptr, PTRACE_O_TRACEEXIT) != 0) {
            QSKIP("this system lets the test trace no thread of the program");
        }
        auto letGo = qScopeGuard([held] { ::ptrace(PTRACE_DETACH, held, nullptr, nullptr); });
        Signal(SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(held, &status, __WALL), held);
        QVERIFY(WIFSTOPPED(status) && status >> 16 == PTRACE_EVENT_EXIT);

        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
        QCOMPARE(Journals().size(), 1);
        QVERIFY(!program_.waitForFinished(100));
        letGo.dismiss();
        QCOMPARE(::ptrace(PTRACE_DETACH, held, nullptr, nullptr), 0);
        QVERIFY(program_.waitForFinished(20000));
        ExpectGuardianGone();
        QCOMPARE(DataFile(), kStartUp);
        QCOMPARE(Journals(), QStringList());
    }

    // What ends a session reaches the guardian too: a logout's SIGTERM or SIGHUP to all the
    // user's processes, or a terminal's Ctrl+C or a `timeout` to the program's whole process
    // group. The guardian outlives them all and puts the file back.
    void endsThatReachTheGuardianToo_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("toTheGroup");
        QTest::newRow("SIGTERM to both") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP to both") << int(SIGHUP) << false;
        QTest::newRow("SIGINT to the program's process group") << int(SIGINT) << true;
        QTest::newRow("SIGKILL to the program's process group") << int(SIGKILL) << true;
    }

    void endsThatReachTheGuardianToo() {
        QFETCH(int, signal);
        QFETCH(bool, toTheGroup);
        // A group of its own, as a shell gives a command, so that signalling it spares the test.
        StartApplied({}, {QStringLiteral("setsid")});
        const auto program = static_cast<pid_t>(program_.processId());
        if (toTheGroup) {
            QCOMPARE(::getpgid(program), program);
            QCOMPARE(::kill(-program, signal), 0);
        } else {
            QCOMPARE(::kill(guardian_, signal), 0);
            Signal(signal);
        }
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
        ExpectGuardianGone();
    }

    // The program and its guardian killed together (a cgroup's out-of-memory kill, `kill -9 -1`,
    // a logout that escalates), as a power cut would: the journal that the first Apply made
    // undoes the Apply at the next start in the folder, by a window's run or by `--settle`. A
    // converter's change in between is kept, the start-up content saved beside it; a first Apply
    // that failed undoes nothing and claims nothing.
    void bothKilledAreUndoneAtTheNextStart_data() {
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("bySettle");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("nothing between")
            << "" << false << kStartUp << QByteArray("put the start-up");
        QTest::newRow("nothing between, by --settle")
            << "" << true << kStartUp << QByteArray("put the start-up");
        QTest::newRow("the converter's change")
            << "converter" << false << QByteArray("contrast=9\r\n") << QByteArray("saved in");
        QTest::newRow("the converter's change, by --settle")
            << "converter" << true << QByteArray("contrast=9\r\n") << QByteArray("saved in");
        QTest::newRow("a first Apply that failed, then the converter's change")
            << "failed" << false << QByteArray("contrast=9\r\n") << QByteArray();
        // The same folder met through another device number (a disk mounted again through
        // another device): its journal is found by the folder it names.
        QTest::newRow("the folder's device renumbered")
            << "renumbered" << false << kStartUp << QByteArray("put the start-up");
        QTest::newRow("the folder's device renumbered, by --settle")
            << "renumbered" << true << kStartUp << QByteArray("put the start-up");
    }

    void bothKilledAreUndoneAtTheNextStart() {
        QFETCH(QString, between);
        QFETCH(bool, bySettle);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, said);
        if (between == QStringLiteral("failed")) {
            StartWithAFailedApply({});
        } else {
            StartApplied();
        }
        QCOMPARE(::kill(guardian_, SIGKILL), 0);
        Signal(SIGKILL);
        ExpectEnded(kCrashed);
        ExpectGuardianGone();
        if (between == QStringLiteral("renumbered")) {
            RenumberTheFoldersDevice();
        } else if (between != QStringLiteral("")) {
            testing::WriteBytes(Folder() / "tavrel.dat", "contrast=9\r\n");
        }
        testing::WriteBytes(Folder() / "TavrelPD.dat", testing::kTemplate);

        if (bySettle) {
            const auto [status, told] = Settle({});
            QCOMPARE(status, 0);
            QVERIFY2(told.contains(said), told);
            QCOMPARE(DataFile(), after);
        } else {
            StartApplied({QStringLiteral("--on-input=close")});
            QVERIFY2(said.isEmpty() ? !StandardError().contains("did not end as it should")
                                    : StandardError().contains(said),
                     StandardError());
            Say("");
            ExpectEnded(0);
            ExpectGuardianGone();
            QCOMPARE(DataFile(), after);
        }
        const QStringList saved =
            RecoveryFiles(Root() / "state/tavrelpd").filter(QRegularExpression("[0-9]$"));
        QCOMPARE(saved.size(), between == QStringLiteral("converter") ? 1 : 0);
        if (!saved.isEmpty()) {
            QCOMPARE(QByteArray::fromStdString(
                         ReadBytes(Root() / "state/tavrelpd" / saved.first().toStdString())),
                     kStartUp);
        }
        QCOMPARE(Journals(), QStringList());
    }

    // Tavrel's data file reached through a link of the user's own, in a folder nobody else may
    // write: the guardian, or the journal at the next start, puts the start-up content back
    // through it as the program would, for each knows the file that the last Apply made.
    void ownLinkIsPutBackThroughAfterAKill_data() {
        QTest::addColumn<bool>("both");
        QTest::newRow("the program killed, by its guardian") << false;
        QTest::newRow("both killed, by --settle") << true;
    }

    void ownLinkIsPutBackThroughAfterAKill() {
        QFETCH(bool, both);
        fs::create_directory(Root() / "real");
        fs::rename(Folder() / "tavrel.dat", Root() / "real/tavrel.dat");
        fs::create_symlink("../real/tavrel.dat", Folder() / "tavrel.dat");
        StartApplied();
        if (both) {
            QCOMPARE(::kill(guardian_, SIGKILL), 0);
        }
        Signal(SIGKILL);
        ExpectEnded(kCrashed);
        ExpectGuardianGone();
        if (both) {
            QCOMPARE(Settle({Path(Folder())}).first, 0);
        }
        QCOMPARE(QByteArray::fromStdString(ReadBytes(Root() / "real/tavrel.dat")), kStartUp);
        QVERIFY(fs::is_symlink(Folder() / "tavrel.dat"));
        QVERIFY2(RecoveryFiles(Root() / "state/tavrelpd").isEmpty(), StandardError());
    }

    // An earlier run's journal that can be neither settled nor saved (the converter changed the
    // file since, and no recovery file can be written) is kept, and the program does not start
    // there (status 4); once the content can be saved, the next start saves it and runs.
    void unsettledJournalStopsTheStart() {
        const std::string large = std::string(64 * 1024, 'x') + "\r\n";
        testing::WriteBytes(Folder() / "tavrel.dat", large);
        KilledTogetherIn(Folder());
        testing::WriteBytes(Folder() / "tavrel.dat", "contrast=9\r\n");

        Start({}, {QStringLiteral("prlimit"), QStringLiteral("--fsize=16384")});
        ExpectEnded(4);
        QVERIFY2(StandardError().contains("not starting"), StandardError());
        QCOMPARE(Journals().size(), 1);
        QCOMPARE(DataFile(), QByteArray("contrast=9\r\n"));

        StartApplied({QStringLiteral("--on-input=close")});
        Say("");
        ExpectEnded(0);
        QCOMPARE(DataFile(), QByteArray("contrast=9\r\n"));
        const QStringList saved =
            RecoveryFiles(Root() / "state/tavrelpd").filter(QRegularExpression("[0-9]$"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(ReadBytes(Root() / "state/tavrelpd" / saved.first().toStdString()), large);
    }

    // --settle FOLDER settles that folder's journal and no other; --settle alone (here as the
    // login's own small program runs it) every folder's, its status telling of any that failed
    // whatever came after it, and of a folder made anew at its path it says what it found.
    void settleTakesTheFoldersAsked() {
        const fs::path gone = Root() / "a-gone";
        const fs::path remade = Root() / "remade";
        for (const fs::path &folder : {Folder(), gone, remade}) {
            KilledTogetherIn(folder);
        }
        QCOMPARE(Journals().size(), 3);

        QCOMPARE(Settle({Path(Folder())}).first, 0);
        QCOMPARE(DataFile(), kStartUp);
        QCOMPARE(Journals().size(), 2);
        QCOMPARE(QByteArray::fromStdString(ReadBytes(remade / "tavrel.dat")), kApplied);

        // Made anew before the other goes, so that it cannot be given the other's inode.
        fs::rename(remade, Root() / "remade-before");
        fs::create_directory(remade);
        fs::current_path(remade);
        testing::WriteProgramFolder();
        fs::current_path(Folder());
        fs::remove_all(gone);
        const auto [status, told] = Settle({}, true);
        QCOMPARE(status, 1);
        QVERIFY2(told.contains(QByteArray::fromStdString(gone.string())) &&
                     told.contains("its journal is kept") &&
                     told.contains("named the folder by its path alone"),
                 told);
        QCOMPARE(Journals().size(), 1);
        QCOMPARE(QByteArray::fromStdString(ReadBytes(remade / "tavrel.dat")), kStartUp);
    }

    // A journal whose copy of the start-up content fails its check may still be the only copy
    // there is: it is kept and named, the program does not start in that folder (status 4), nor
    // does --settle call it settled (status 1), until the user has removed it.
    void damagedJournalIsKeptAndStopsTheStart() {
        KilledTogetherIn(Folder());
        const QStringList journals = Journals();
        QCOMPARE(journals.size(), 1);
        const fs::path journal = Root() / "state/tavrelpd" / journals.first().toStdString();
        std::string bytes = ReadBytes(journal);
        const std::size_t startUp = bytes.find(kStartUpData);
        QVERIFY(startUp != std::string::npos);
        bytes[startUp + 2] = static_cast<char>(bytes[startUp + 2] ^ 0x20);
        testing::WriteBytes(journal, bytes);

        Start({});
        ExpectEnded(4);
        const QByteArray told = StandardError();
        QVERIFY2(told.contains("fails its check") &&
                     told.contains(QByteArray::fromStdString("rm '" + journal.string() + "'")),
                 told);
        const auto [status, settleSaid] = Settle({});
        QCOMPARE(status, 1);
        QVERIFY(settleSaid.contains(QByteArray::fromStdString(journal.string())));
        QCOMPARE(ReadBytes(journal), bytes);
        QCOMPARE(DataFile(), kApplied);
    }

    // On a real display: the display goes away (an X server or a Wayland compositor that
    // crashed), or something destroys the window from outside. A minimised window, which a
    // window manager unmaps, ends nothing.
    void displayThatGoesRestores_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("X server lost") << "x11"
                                       << "kill" << 1; // the status is Qt's own
        QTest::newRow("Wayland compositor lost") << "wayland"
                                                 << "kill" << 1;
        QTest::newRow("X window destroyed") << "x11"
                                            << "windowclose" << 0;
        QTest::newRow("X window unmapped, as a window manager minimises it") << "x11"
                                                                             << "windowunmap" << 0;
    }

    void displayThatGoesRestores() {
        QFETCH(QString, display);
        QFETCH(QString, how);
        std::unique_ptr<testing::Display> server;
        if (display == QStringLiteral("x11")) {
            server = std::make_unique<testing::XServer>();
        } else {
            server = std::make_unique<testing::Weston>();
        }
        TAVRELPD_NEED_DISPLAY(*server, "the display (Xvfb, or weston with Qt's Wayland plugin)");
        server->Enter(environment_);
        StartApplied();
        if (how == QStringLiteral("kill")) {
            server->Kill();
        } else {
            QProcess xdotool;
            xdotool.setProcessEnvironment(environment_);
            xdotool.start(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--sync"),
                           QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(program_.processId()), QStringLiteral("--name"),
                           QStringLiteral("^Tavrel Program Description$"), how});
            QVERIFY(xdotool.waitForFinished(20000));
            QCOMPARE(xdotool.exitCode(), 0);
        }
        if (how == QStringLiteral("windowunmap")) {
            ExpectTheDesktopEntryNamesTheWindowsClass();
        }
        if (how == QStringLiteral("windowunmap")) {
            QVERIFY(!program_.waitForFinished(500));
            QCOMPARE(DataFile(), kApplied);
            program_.terminate();
            QFETCH(int, exitCode);
            Q_UNUSED(exitCode);
            ExpectEnded(kCrashed);
        } else {
            QFETCH(int, exitCode);
            ExpectEnded(exitCode);
        }
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
        ExpectGuardianGone();
    }

    // A data file that can no longer be written (made read-only, for a program that runs as an
    // ordinary user) cannot get its start-up content back. The user may try Exit twice; then,
    // as at once when the program or its guardian must end it, the content goes to a recovery
    // file of the user's own, however long the folder's path.
    void failedRestoreSavesTheStartUpContent_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("longPath");
        QTest::newRow("SIGTERM") << QString() << SIGTERM << kCrashed << false;
        QTest::newRow("SIGKILL, in a folder of a long path")
            << QString() << SIGKILL << kCrashed << true;
        QTest::newRow("exit()") << QStringLiteral("exit") << 0 << testing::kExitStandIn << false;
        QTest::newRow("Exit twice") << QStringLiteral("close") << 0 << 1 << false;
    }

    void failedRestoreSavesTheStartUpContent() {
        QFETCH(QString, input);
        QFETCH(int, signal);
        QFETCH(bool, longPath);
        if (longPath) {
            const fs::path deep = Root() / std::string(230, 'd');
            fs::create_directory(deep);
            for (const char *name : {"tavrel.dat", "TavrelPD.dat", "TavrelPD.txt"}) {
                fs::rename(Folder() / name, deep / name);
            }
            fs::remove(Folder());
            fs::create_directory_symlink(deep, Folder());
        }
        RunAsAnOrdinaryUser();
        StartApplied(input.isEmpty() ? QStringList()
                                     : QStringList{QStringLiteral("--on-input=") + input});
        QCOMPARE(::chmod((Folder() / "tavrel.dat").c_str(), 0444), 0);
        if (::geteuid() == 0 && asAnOrdinaryUser_.isEmpty()) {
            QSKIP("root writes a read-only file");
        }

        if (input == QStringLiteral("close")) {
            Say("");
            QVERIFY(WaitForOutput("still open"));
            QCOMPARE(DataFile(), kApplied);
            QVERIFY(StandardError().contains("Exit tries again"));
        }
        if (signal != 0) {
            Signal(signal);
        } else {
            Say("");
        }
        QFETCH(int, exitCode);
        ExpectEnded(exitCode);
        ExpectGuardianGone();

        QVERIFY2(StandardError().contains("could not put the start-up content"), StandardError());
        ExpectSavedIn(Root() / "state/tavrelpd");
        QCOMPARE(DataFile(), kApplied);
    }

    // At the end the data file is not what this run wrote, or cannot be seen: it is left as it
    // is, and the start-up content goes to a recovery file that standard error names. A file
    // that cannot be read back is not taken for one that another program changed.
    void dataFileOutOfReachIsLeftAndItsContentSaved_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("changed by the converter")
            << "changed" << QByteArray("changed by another program") << 0;
        QTest::newRow("removed") << "removed" << QByteArray("was removed during the run") << 0;
        QTest::newRow("unreadable") << "unreadable" << QByteArray("could not read") << 1;
    }

    void dataFileOutOfReachIsLeftAndItsContentSaved() {
        QFETCH(QString, what);
        if (what == QStringLiteral("unreadable")) {
            RunAsAnOrdinaryUser();
        }
        StartApplied({QStringLiteral("--on-input=close")});
        const fs::path file = Folder() / "tavrel.dat";
        if (what == QStringLiteral("changed")) {
            testing::WriteBytes(file, "contrast=9\r\n");
        } else if (what == QStringLiteral("removed")) {
            fs::remove(file);
        } else {
            fs::permissions(file, fs::perms(0200));
        }
        Say("");
        if (what == QStringLiteral("unreadable")) {
            QVERIFY(WaitForOutput("still open"));
            Say("");
        }
        QFETCH(int, exitCode);
        ExpectEnded(exitCode);
        ExpectGuardianGone();
        QFETCH(QByteArray, said);
        QVERIFY2(StandardError().contains(said), StandardError());
        ExpectSavedIn(Root() / "state/tavrelpd");
        if (what == QStringLiteral("changed")) {
            QCOMPARE(DataFile(), QByteArray("contrast=9\r\n"));
        } else if (what == QStringLiteral("removed")) {
            QVERIFY(!fs::exists(file));
        } else {
            fs::permissions(file, fs::perms(0600));
            QCOMPARE(DataFile(), kApplied);
        }
    }

    // A link that another user puts in the data file's place after start-up (in a folder that
    // both may write) is never written through, neither by an Apply nor by the end of the run:
    // the file it leads to, a secret of root's here, stays as it was, and so does the link.
    void linkOfAnotherUserSwappedInIsNotFollowed() {
        if (::geteuid() != 0) {
            QSKIP("needs root, to give a link to another user");
        }
        fs::permissions(Folder(), fs::perms(01777));
        const fs::path secret = Root() / "secret";
        testing::WriteBytes(secret, "root's own\n");
        fs::permissions(secret, fs::perms(0600));
        StartApplied({QStringLiteral("--on-input=apply")});
        fs::remove(Folder() / "tavrel.dat");
        fs::create_symlink(secret, Folder() / "tavrel.dat");
        QCOMPARE(::lchown((Folder() / "tavrel.dat").c_str(), 65534, 65534), 0);

        Say("");
        QVERIFY(WaitForOutput("applied"));
        QTRY_VERIFY_WITH_TIMEOUT(StandardError().contains("is not followed"), kRestoredWithinMs);
        program_.terminate();
        ExpectEnded(kCrashed);
        ExpectGuardianGone();
        QCOMPARE(QByteArray::fromStdString(ReadBytes(secret)), QByteArray("root's own\n"));
        QCOMPARE(fs::status(secret).permissions(), fs::perms(0600));
        QVERIFY(fs::is_symlink(Folder() / "tavrel.dat"));
        ExpectSavedIn(Root() / "state/tavrelpd");
    }

    // Root started where another user made tavrel.dat a link to a file of root's alone: the link
    // is not read, the box says why and Apply writes nothing; the link swapped for a file of that
    // user's own later, the end leaves that file as it is, with none of root's bytes in it.
    void linkOfAnotherUserIsNotRead() {
        if (::geteuid() != 0) {
            QSKIP("needs root, to give a folder and a link to another user");
        }
        fs::permissions(Root(), fs::perms(0755));
        const fs::path secret = Root() / "secret";
        testing::WriteBytes(secret, "root's own\r\n");
        fs::permissions(secret, fs::perms(0600));
        fs::remove(Folder() / "tavrel.dat");
        fs::create_symlink(secret, Folder() / "tavrel.dat");
        QCOMPARE(::lchown((Folder() / "tavrel.dat").c_str(), 65534, 65534), 0);
        QCOMPARE(::chown(Folder().c_str(), 65534, 65534), 0);

        Start({QStringLiteral("--on-input=close")});
        QVERIFY(WaitForOutput("applied"));
        QVERIFY2(StandardError().contains("'tavrel.dat' is a link that another user could have "
                                          "made or changed, so it is not followed"),
                 StandardError());
        fs::remove(Folder() / "tavrel.dat");
        testing::WriteBytes(Folder() / "tavrel.dat", "the other user's\r\n");
        QCOMPARE(::chown((Folder() / "tavrel.dat").c_str(), 65534, 65534), 0);
        Say("");
        ExpectEnded(0);
        QCOMPARE(DataFile(), QByteArray("the other user's\r\n"));
        QCOMPARE(fs::status(Folder() / "tavrel.dat").permissions(), fs::perms(0644));
        QCOMPARE(QByteArray::fromStdString(ReadBytes(secret)), QByteArray("root's own\r\n"));
        QVERIFY(RecoveryFiles(Root() / "state/tavrelpd").isEmpty());
    }

    // The usual recovery folder is on a file system that is full (or the user's state folder is
    // nowhere to be had): the next place takes the content; with no place at all, the window
    // stays up until the user has made room, for ending would lose the content. A guardian left
    // with it keeps the content and tries again, saying so once, until room is made.
    void recoveryOnAFullFileSystem_data() {
        QTest::addColumn<bool>("killed");
        QTest::newRow("the window stays") << false;
        QTest::newRow("the guardian waits") << true;
    }

    void recoveryOnAFullFileSystem() {
        QFETCH(bool, killed);
        const fs::path state = Root() / "state";
        if (::geteuid() != 0 || ::mount("tmpfs", state.c_str(), "tmpfs", 0, "size=64k") != 0) {
            QSKIP("needs root, to mount a small file system and make a file immutable");
        }
        // The home folder given to this run is on the full file system as well, so nothing takes
        // the content at first. It fills up once the Apply has made its journal there.
        fs::create_directory(state / "home");
        environment_.insert(QStringLiteral("HOME"), Path(state / "home"));
        StartApplied({QStringLiteral("--on-input=close")});
        testing::WriteBytes(state / "filler", std::string(256 * 1024, 'f'));
        if (!SetFlags(Folder() / "tavrel.dat", FS_IMMUTABLE_FL)) {
            QSKIP("needs a file system that keeps a file's immutable flag");
        }

        const QByteArray keptLine = killed ? "its guardian keeps the content" : "still open";
        if (killed) {
            Signal(SIGKILL);
            ExpectEnded(kCrashed);
            QTest::qWait(2500); // a few of the guardian's tries
            QCOMPARE(::kill(guardian_, 0), 0);
            QCOMPARE(StandardError().count(keptLine), 1);
        } else {
            Say("");
            QVERIFY(WaitForOutput(keptLine));
            Say("");
            QVERIFY(WaitForOutput(keptLine));
            QVERIFY2(StandardError().contains("the window stays open"), StandardError());
        }
        QCOMPARE(RecoveryFiles(state / "tavrelpd"), QStringList());

        fs::remove(state / "filler");
        if (!killed) {
            Say("");
            ExpectEnded(1);
        }
        ExpectGuardianGone();
        ExpectSavedIn(state / "tavrelpd");
        SetFlags(Folder() / "tavrel.dat", 0);
        QCOMPARE(DataFile(), kApplied);
    }

    // An append-only folder lets the data file be neither replaced nor put back; nothing is left
    // in it, and the start-up content is saved.
    void appendOnlyFolder() {
        StartApplied({QStringLiteral("--on-input=close")});
        if (!SetFlags(Folder(), FS_APPEND_FL)) {
            QSKIP("needs root and a file system that keeps the flag");
        }
        Say("");
        QVERIFY(WaitForOutput("still open"));
        Say("");
        ExpectEnded(1);
        ExpectGuardianGone();
        SetFlags(Folder(), 0);
        QVERIFY2(StandardError().contains("append-only"), StandardError());
        ExpectSavedIn(Root() / "state/tavrelpd");
        QCOMPARE(FolderNames(),
                 (std::vector<std::string>{"TavrelPD.dat", "TavrelPD.txt", "tavrel.dat"}));
    }

    // Under a file-size limit smaller than what Apply writes, the Apply fails as a full disk
    // would, with its caption, and the program runs on with nothing lost. No Apply wrote, so
    // when the converter then saves its settings, the run ends without a claim of one, by Exit
    // and by a signal alike: the converter's file stays, and nothing is saved.
    void fileSizeLimitFailsTheApplyOnly_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("then a signal") << QString() << kCrashed;
        QTest::newRow("then Exit") << QStringLiteral("close") << 0;
    }

    void fileSizeLimitFailsTheApplyOnly() {
        QFETCH(QString, input);
        StartWithAFailedApply(input.isEmpty() ? QStringList()
                                              : QStringList{QStringLiteral("--on-input=") + input});
        QVERIFY(!program_.waitForFinished(300));
        QVERIFY2(StandardError().contains("Apply could not write tavrel.dat"), StandardError());
        QCOMPARE(FolderNames(),
                 (std::vector<std::string>{"TavrelPD.dat", "TavrelPD.txt", "tavrel.dat"}));

        testing::WriteBytes(Folder() / "tavrel.dat", "contrast=9\r\n");
        if (input.isEmpty()) {
            program_.terminate();
        } else {
            Say("");
        }
        QFETCH(int, exitCode);
        ExpectEnded(exitCode);
        ExpectGuardianGone();
        QCOMPARE(DataFile(), QByteArray("contrast=9\r\n"));
        QCOMPARE(RecoveryFiles(Root() / "state/tavrelpd"), QStringList());
        QVERIFY2(!StandardError().contains("changed by another program"), StandardError());
    }

    // Without its guardian or its lock the program could not keep the data file safe, so it
    // does not start at all.
    void withoutWhatKeepsItSafeItDoesNotStart_data() {
        QTest::addColumn<QStringList>("limit");
        QTest::addColumn<bool>("asAnOrdinaryUser"); // root's processes are not counted
        QTest::newRow("no descriptors") << QStringList{QStringLiteral("--nofile=5")} << false;
        QTest::newRow("no process for the guardian")
            << QStringList{QStringLiteral("--nproc=1")} << true;
    }

    void withoutWhatKeepsItSafeItDoesNotStart() {
        QFETCH(QStringList, limit);
        QFETCH(bool, asAnOrdinaryUser);
        if (kSanitized && asAnOrdinaryUser) {
            QSKIP("the address sanitizer itself needs more than one process");
        }
        if (asAnOrdinaryUser) {
            RunAsAnOrdinaryUser();
        }
        Start({}, QStringList{QStringLiteral("prlimit")} + limit);
        ExpectEnded(4);
        QVERIFY2(StandardError().contains("not starting"), StandardError());
        QCOMPARE(DataFile(), kStartUp);
    }

    // A second copy on a folder in use writes nothing: it asks the first copy to come forward,
    // or says that it cannot reach it; the first copy still puts its data file back at the end.
    void secondCopyLeavesTheFolderToTheFirst_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("sameSession");
        QTest::addColumn<bool>("sameState");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("same folder") << QStringLiteral(".") << true << true << 0;
        QTest::newRow("through a link") << QStringLiteral("../link") << true << true << 0;
        // The lock names where the first copy answers, whatever the second's own environment.
        QTest::newRow("another runtime folder") << QStringLiteral(".") << false << true << 0;
        QTest::newRow("a launcher's id with spaces")
            << QStringLiteral("!spaces") << true << true << 0;
        // The same user with another state folder (a sandbox, sudo -E) meets the first copy by
        // the folder's own lock: it asks it to come forward where it can find it, and otherwise
        // says that it does not answer; it never runs beside it.
        QTest::newRow("another state folder") << QStringLiteral(".") << true << false << 0;
        QTest::newRow("another state and runtime folder")
            << QStringLiteral(".") << false << false << 3;
    }

    void secondCopyLeavesTheFolderToTheFirst() {
        QFETCH(QString, folder);
        QFETCH(bool, sameSession);
        QFETCH(bool, sameState);
        fs::create_directory_symlink(Folder(), Root() / "link");
        StartApplied();
        const std::vector<std::string> names = FolderNames();

        QProcess second;
        second.setWorkingDirectory(Path(Folder()));
        QProcessEnvironment environment = environment_;
        if (!sameSession) {
            fs::create_directory(Root() / "another runtime");
            fs::permissions(Root() / "another runtime", fs::perms::owner_all);
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(Root() / "another runtime"));
        }
        if (!sameState) {
            environment.insert(QStringLiteral("XDG_STATE_HOME"), Path(Root() / "another state"));
        }
        if (folder == QStringLiteral("!spaces")) {
            environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"),
                               QStringLiteral("launcher 4242 host TIME_77"));
            folder = QStringLiteral(".");
        }
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(PROGRAM), {folder});
        QVERIFY(second.waitForFinished(20000));
        QTEST(second.exitCode(), "exitCode");
        QCOMPARE(second.readAllStandardError().count('\n'), 1);
        QCOMPARE(DataFile(), kApplied);
        QCOMPARE(FolderNames(), names);

        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
    }

    // Fifty second copies at once: the first copy answers a few at a time, and each of the others
    // asks again until it is answered, so none says that the first copy does not answer.
    void manyCopiesAtOnceAreAllAnswered() {
        StartApplied();
        constexpr int kCopies = 50;
        std::vector<std::unique_ptr<QProcess>> copies;
        for (int copy = 0; copy < kCopies; ++copy) {
            auto second = std::make_unique<QProcess>();
            second->setWorkingDirectory(Path(Folder()));
            second->setProcessEnvironment(environment_);
            second->start(QStringLiteral(PROGRAM));
            copies.push_back(std::move(second));
        }
        int answered = 0;
        QByteArray unanswered;
        for (const auto &second : copies) {
            QVERIFY(second->waitForFinished(30000));
            const QByteArray told = second->readAllStandardError();
            if (second->exitCode() == 0) {
                ++answered;
            } else {
                unanswered = told;
            }
        }
        QVERIFY2(answered == kCopies, unanswered);
        QCOMPARE(DataFile(), kApplied);
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
    }

    // A guardian that cannot keep up (stopped, say) never makes the program wait: past what its
    // pipe holds, Apply refuses to write instead, the window goes on answering, and the guardian,
    // going on, still puts the file back.
    void stoppedGuardianStallsNothing() {
        StartApplied({QStringLiteral("--on-input=apply")});
        QCOMPARE(::kill(guardian_, SIGSTOP), 0);
        constexpr int kApplies = 2500; // more messages than a pipe holds
        Say(QByteArray(kApplies - 1, '\n'));
        int applied = 0;
        const auto allApplied = [&] {
            program_.waitForReadyRead(100);
            applied += static_cast<int>(program_.readAllStandardOutput().count("applied"));
            return applied >= kApplies;
        };
        QVERIFY2(testing::Eventually(allApplied, 60000), qPrintable(QString::number(applied)));
        QVERIFY2(StandardError().contains("could not be told"), StandardError());
        QCOMPARE(::kill(guardian_, SIGCONT), 0);
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
    }

    // On Wayland a window comes forward only with a token from the desktop, which Debian's
    // launchers pass as the startup id; a second copy says what was done and claims no more.
    void secondCopyOnWaylandSaysWhatWasDone_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("said");
        QTest::newRow("no token") << QString() << QString() << "the desktop gave no token";
        QTest::newRow("Wayland's token") << "XDG_ACTIVATION_TOKEN"
                                         << "token-1"
                                         << "and asked the desktop to bring it forward";
        QTest::newRow("a launcher's token as the startup id")
            << "DESKTOP_STARTUP_ID"
            << "token-2"
            << "and asked the desktop to bring it forward";
    }

    void secondCopyOnWaylandSaysWhatWasDone() {
        testing::Weston compositor;
        TAVRELPD_NEED_DISPLAY(compositor, "weston with Qt's Wayland plugin");
        compositor.Enter(environment_);
        environment_.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        environment_.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        StartApplied();
        QFETCH(QString, token);
        if (!token.isEmpty()) {
            QFETCH(QString, value);
            environment_.insert(token, value);
        }
        const auto [status, told] = RunASecondCopy();
        QCOMPARE(status, 0);
        QFETCH(QString, said);
        QVERIFY2(told.contains(said.toUtf8()) && !told.contains("flash"), told);
    }

    // Texts too large for the heap are kept out of the guardian's memory but the start-up
    // content, which is all it needs to put the file back when the program is killed.
    void guardianOfLargeTextsPutsTheFileBack() {
        const std::string filler(3 << 20, 'x');
        const std::string startUp = filler + testing::kStartUpData;
        testing::WriteProgramFolder(startUp, filler + testing::kTemplate);
        Start({});
        QVERIFY(WaitForOutput("applied"));
        QVERIFY(DataFile().endsWith(kApplied));
        QCOMPARE(::kill(static_cast<pid_t>(program_.processId()), SIGKILL), 0);
        ExpectEnded(kCrashed);
        QTRY_VERIFY_WITH_TIMEOUT(DataFile() == QByteArray::fromStdString(startUp),
                                 kRestoredWithinMs);
    }

    // Settings that cannot be written remember no description; standard error says so once,
    // however many Applies there are, and each Apply still writes.
    void unwritableSettingsAreToldOnce() {
        testing::WriteBytes(Root() / "config-file", "not a folder");
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(Root() / "config-file"));
        StartApplied({QStringLiteral("--on-input=apply")});
        Say("");
        QVERIFY(WaitForOutput("applied"));
        // The descriptions are saved a moment after an Apply, off its way.
        QTRY_VERIFY_WITH_TIMEOUT(StandardError().contains("no description is remembered"),
                                 kRestoredWithinMs);
        Say("");
        QVERIFY(WaitForOutput("applied"));
        QTest::qWait(1500);
        program_.terminate();
        ExpectEnded(kCrashed);
        QCOMPARE(StandardError().count("no description is remembered"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
    }

    // A second copy brings a minimised window back.
    void secondCopyRestoresAMinimisedWindow() {
        StartApplied({QStringLiteral("--on-input=minimise")});
        Say("");
        QVERIFY(WaitForOutput("minimised"));
        QCOMPARE(RunASecondCopy().first, 0);
        Say("");
        QVERIFY(WaitForOutput("shown"));
    }

    // A runtime folder that others may enter is no place for the socket: it goes beside the lock,
    // where second copies still find it.
    void runtimeFolderOpenToOthersIsNotUsed() {
        fs::permissions(Root() / "runtime", fs::perms::all);
        StartApplied();
        QVERIFY(!fs::exists(fs::symlink_status(SocketPath())));
        QCOMPARE(RunASecondCopy().first, 0);
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
    }

    // Locks that another user may take, with no more than read access to the folder and its
    // files, stop nothing; one on the folder itself is told, for another user's copy may hold it.
    // Nor does a folder that another user made where the program once kept its lock, without a
    // runtime folder (su, cron, ssh without a login manager).
    void locksOfAnotherUserStopNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("what");
        QTest::newRow("flock on the folder") << "flock"
                                             << ".";
        QTest::newRow("flock on tavrel.dat") << "flock"
                                             << "tavrel.dat";
        QTest::newRow("flock on TavrelPD.dat") << "flock"
                                               << "TavrelPD.dat";
        QTest::newRow("flock on TavrelPD.txt") << "flock"
                                               << "TavrelPD.txt";
        QTest::newRow("read lock on TavrelPD.dat") << "read-lock"
                                                   << "TavrelPD.dat";
        QTest::newRow("the temporary folder's place taken, no runtime folder") << "squat"
                                                                               << "";
    }

    void locksOfAnotherUserStopNothing() {
        if (::geteuid() != 0) {
            QSKIP("needs root, to run a program as another user");
        }
        QFETCH(QString, how);
        QFETCH(QString, what);
        fs::permissions(Root(), fs::perms(0755));
        fs::permissions(Folder(), fs::perms(0755));
        if (how == QStringLiteral("squat")) {
            const fs::path squatted = Root() / "tmp" / ("tavrelpd-" + std::to_string(::geteuid()));
            fs::create_directories(squatted);
            QCOMPARE(::chown(squatted.c_str(), 65534, 65534), 0);
            environment_.insert(QStringLiteral("TMPDIR"), Path(Root() / "tmp"));
            environment_.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else {
            QVERIFY(Ready(*AnotherUser({how, Path(Folder() / what.toStdString())})));
        }

        StartApplied();
        QCOMPARE(StandardError().contains("another user may be working"), what == ".");
        if (how == QStringLiteral("squat")) {
            QCOMPARE(RunASecondCopy().first, 0);
        }
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
    }

    // A socket of another user's put where the first copy answers is never believed; the first
    // copy notices that its socket was replaced, makes it again, and answers its own user.
    void secondCopyNeverBelievesAnotherUser() {
        if (::geteuid() != 0) {
            QSKIP("needs root, to run a program as another user");
        }
        OpenAFolderToAnotherUser();
        StartApplied();
        QVERIFY(Ready(*AnotherUser({QStringLiteral("answer"), Path(Root() / "open/squat")})));
        fs::rename(Root() / "open/squat", SocketPath());

        const auto [fooled, saidWhenFooled] = RunASecondCopy();
        QCOMPARE(fooled, 3);
        QVERIFY2(saidWhenFooled.contains("not believed"), saidWhenFooled);
        QVERIFY(testing::Eventually([this] { return RunASecondCopy().first == 0; }, 10000));
        QCOMPARE(DataFile(), kApplied);
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
    }

    // The first copy acts on no request of another user's: it closes on the caller unanswered.
    void requestOfAnotherUserIsIgnored() {
        if (::geteuid() != 0) {
            QSKIP("needs root, to run a program as another user");
        }
        OpenAFolderToAnotherUser();
        StartApplied();
        // The runtime folder and the socket are the user's alone; a second name for the socket,
        // open to all, lets the other user reach it at all.
        fs::create_hard_link(SocketPath(), Root() / "open/socket");
        fs::permissions(Root() / "open/socket", fs::perms::all);
        QProcess *asker = AnotherUser({QStringLiteral("ask"), Path(Root() / "open/socket")});
        QVERIFY(asker->waitForFinished(10000));
        QCOMPARE(asker->readAllStandardOutput(), QByteArray("nothing\n"));
        QCOMPARE(RunASecondCopy().first, 0);
    }

    // Callers that connect and say nothing, or never end their line, are closed within a moment,
    // and only a few are taken at once, so that they can use up neither the program's descriptors
    // nor its socket: a later second copy is answered, an Exit among them still puts the data file
    // back.
    void idleCallersStallNothing_data() {
        QTest::addColumn<QString>("then");
        QTest::newRow("silent callers, then a second copy") << "second copy";
        QTest::newRow("silent callers, and Exit among them") << "exit";
        QTest::newRow("a caller that never ends its line") << "endless line";
    }

    void idleCallersStallNothing() {
        QFETCH(QString, then);
        StartApplied({QStringLiteral("--on-input=close")},
                     {QStringLiteral("prlimit"), QStringLiteral("--nofile=64")});
        std::vector<int> callers;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        SocketPath().string().copy(address.sun_path, sizeof address.sun_path - 1);
        for (int caller = 0; caller < (then == QStringLiteral("endless line") ? 1 : 200);
             ++caller) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
                callers.push_back(fd);
            } else {
                ::close(fd);
            }
            if (then == QStringLiteral("exit")) {
                QTest::qWait(2); // so that the program may take each in, if it would
            }
        }
        QVERIFY(!callers.empty());
        if (then == QStringLiteral("exit")) {
            Say("");
            ExpectEnded(0);
            QCOMPARE(DataFile(), kStartUp);
        }
        const std::string endless(4096, 'x');
        const auto closedOnThem = [&] {
            return std::all_of(callers.begin(), callers.end(), [&](int fd) {
                if (then == QStringLiteral("endless line")) {
                    ::send(fd, endless.data(), endless.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                }
                char byte = 0;
                return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
            });
        };
        // A line past the longest request is cut off at once, before the time to ask runs out.
        QVERIFY(testing::Eventually(closedOnThem,
                                    then == QStringLiteral("endless line") ? 1000 : 5000));
        for (const int fd : callers) {
            ::close(fd);
        }
        if (then == QStringLiteral("exit")) {
            return;
        }
        QCOMPARE(RunASecondCopy().first, 0);
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
    }

    // Started elsewhere on Tavrel's folder, it reads, writes and restores there, and only there.
    void folderArgumentReadsAndWritesThatFolder() {
        const fs::path elsewhere = Root() / "elsewhere";
        fs::create_directory(elsewhere);
        program_.setWorkingDirectory(Path(elsewhere));
        program_.setProcessEnvironment(environment_);
        program_.setStandardErrorFile(Path(Root() / "stderr"));
        program_.start(QStringLiteral(APPLIED_PROGRAM), {Path(Folder())});
        QVERIFY(WaitForOutput("applied"));
        QCOMPARE(DataFile(), kApplied);
        QVERIFY(fs::is_empty(elsewhere));
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
        QVERIFY(fs::is_empty(elsewhere));
    }

    // Started from the desktop's menu, in a folder without Tavrel's files, it works in the folder
    // where it last found all three, and says so; a folder it is given always wins.
    // A folder that lacked one of the three files is not remembered.
    void startedElsewhereItWorksWhereItLastFoundTheFiles_data() {
        QTest::addColumn<bool>("allThree");
        QTest::newRow("all three found") << true;
        QTest::newRow("the readme missing") << false;
    }

    void startedElsewhereItWorksWhereItLastFoundTheFiles() {
        QFETCH(bool, allThree);
        if (!allThree) {
            fs::remove(Folder() / "TavrelPD.txt");
        }
        // With a file missing, the box holds its message, which Apply takes for no description.
        Start({QStringLiteral("--on-input=close")});
        QVERIFY(WaitForOutput("applied"));
        QTest::qWait(200); // time to remember the folder, once the window is up
        Say("");
        ExpectEnded(0);
        QCOMPARE(DataFile(), kStartUp);

        const fs::path menu = Root() / "home";
        program_.setWorkingDirectory(Path(menu));
        program_.start(QStringLiteral(APPLIED_PROGRAM), QStringList());
        testing::StartedProcesses::Add(static_cast<pid_t>(program_.processId()));
        QVERIFY(WaitForOutput("applied"));
        QCOMPARE(DataFile(), allThree ? kApplied : kStartUp);
        QCOMPARE(StandardError().contains("the folder last worked in"), allThree);
        QVERIFY(fs::is_empty(menu));
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
    }

    // Another folder chosen in the window ends the run here as Exit does, the data file put back,
    // and starts one there; one of Tavrel's files dropped means its folder. A folder without
    // Tavrel's data file, another file, or a folder that the user may not open leaves the run as
    // it was, and says why.
    void chosenFolderEndsThisRunAndStartsOneThere_data() {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QByteArray>("why");
        QTest::newRow("a folder") << "second" << QByteArray();
        QTest::newRow("its tavrel.dat") << "second/tavrel.dat" << QByteArray();
        QTest::newRow("its readme") << "second/TavrelPD.txt" << QByteArray();
        QTest::newRow("a folder without Tavrel's files") << "empty" << QByteArray("holds no");
        QTest::newRow("another file") << "second/notes.txt" << QByteArray();
        QTest::newRow("a folder the user may not open")
            << "closed" << QByteArray("cannot be worked in");
    }

    void chosenFolderEndsThisRunAndStartsOneThere() {
        QFETCH(QString, dropped);
        QFETCH(QByteArray, why);
        const fs::path second = Root() / "second";
        fs::create_directory(second);
        fs::create_directory(Root() / "empty");
        fs::current_path(second);
        testing::WriteProgramFolder();
        testing::WriteBytes("notes.txt", "notes\n");
        fs::path what = Root() / dropped.toStdString();
        if (dropped == QStringLiteral("closed")) {
            if (::geteuid() != 0) {
                QSKIP("needs root, to run the program as another user");
            }
            RunAsAnOrdinaryUser();
            fs::permissions(second, fs::perms::owner_all);
            what = second;
        }
        StartApplied({QStringLiteral("--on-input=drop")});
        Say(QByteArray::fromStdString(what.string()));
        const bool moves = why.isEmpty() && !dropped.endsWith(QStringLiteral("notes.txt"));
        if (!moves) {
            QVERIFY(!program_.waitForFinished(1000));
            QCOMPARE(DataFile(), kApplied);
            if (!why.isEmpty()) {
                QVERIFY2(StandardError().contains(why), StandardError());
            }
            program_.terminate();
            ExpectEnded(kCrashed);
            QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
            return;
        }
        QVERIFY(WaitForOutput("applied"));
        QCOMPARE(DataFile(), kStartUp);
        QCOMPARE(QByteArray::fromStdString(ReadBytes(second / "tavrel.dat")), kApplied);
        QVERIFY(program_.state() == QProcess::Running);
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(QByteArray::fromStdString(ReadBytes(second / "tavrel.dat")),
                                  kStartUp, kRestoredWithinMs);
    }

    // A run killed between naming its new data file and putting it in place leaves the file
    // behind; the next start in the folder clears it, keeping first what only it may hold: one
    // that cannot be saved elsewhere stays. One whose maker still runs is not touched.
    void leftoverOfAKilledWriteIsCleared_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("makerGone");
        QTest::addColumn<bool>("unsaveable");
        QTest::newRow("what tavrel.dat holds") << kStartUp << true << false;
        QTest::newRow("anything else")
            << QByteArray("start-up content of an earlier run\r\n") << true << false;
        QTest::newRow("other bytes of tavrel.dat's size")
            << QByteArray(kStartUp).toUpper() << true << false;
        QTest::newRow("too large to be saved anywhere")
            << QByteArray(64 * 1024, 'x') << true << true;
        QTest::newRow("its maker still runs") << QByteArray("being written\r\n") << false << false;
    }

    void leftoverOfAKilledWriteIsCleared() {
        QFETCH(QByteArray, content);
        QFETCH(bool, makerGone);
        QFETCH(bool, unsaveable);
        pid_t maker = ::getpid();
        if (makerGone) {
            maker = ::fork();
            if (maker == 0) {
                ::_exit(0);
            }
            QCOMPARE(::waitpid(maker, nullptr, 0), maker);
        }
        const std::string leftover = ".tavrel.dat." + std::to_string(maker) + "-0.tmp";
        testing::WriteBytes(Folder() / leftover, content.toStdString());
        // A limit on the size of a file that anything writes fails every save of a larger one.
        StartApplied(
            {}, unsaveable ? QStringList{QStringLiteral("prlimit"), QStringLiteral("--fsize=16384")}
                           : QStringList());
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);

        QCOMPARE(fs::exists(Folder() / leftover), !makerGone || unsaveable);
        if (unsaveable) {
            QCOMPARE(QByteArray::fromStdString(ReadBytes(Folder() / leftover)), content);
        }
        const QStringList saved =
            RecoveryFiles(Root() / "state/tavrelpd").filter(QRegularExpression("[0-9]$"));
        QCOMPARE(saved.size(), makerGone && !unsaveable && content != kStartUp ? 1 : 0);
        if (!saved.isEmpty()) {
            const fs::path file = Root() / "state/tavrelpd" / saved.first().toStdString();
            QCOMPARE(QByteArray::fromStdString(ReadBytes(file)), content);
            QVERIFY2(StandardError().contains(QByteArray::fromStdString(file.string())),
                     StandardError());
        }
        QCOMPARE(StandardError().contains(QByteArray::fromStdString(leftover)), makerGone);
    }

    // A copy killed while it wrote its settings leaves their lock file empty; the next copy's
    // window does not freeze on it.
    void emptySettingsLockFreezesNothing() {
        fs::create_directories(Root() / "config/tavrelpd");
        testing::WriteBytes(Root() / "config/tavrelpd/tavrelpd.conf.lock", "");
        StartApplied({QStringLiteral("--on-input=close")});
        Say("");
        QVERIFY(program_.waitForFinished(5000));
        QCOMPARE(DataFile(), kStartUp);
    }

    // An end that did more than put the file back (the guardian's restore, a recovery file) is
    // told again at the next start in the folder, once; the usual end is not.
    void unusualEndIsToldAtTheNextStart_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QByteArray>("told");
        QTest::newRow("the guardian's restore") << "signal" << QByteArray("its guardian put");
        QTest::newRow("a recovery file")
            << "converter" << QByteArray("its start-up content is saved");
        QTest::newRow("Exit") << "exit" << QByteArray();
    }

    void unusualEndIsToldAtTheNextStart() {
        QFETCH(QString, end);
        QFETCH(QByteArray, told);
        StartApplied({QStringLiteral("--on-input=close")});
        if (end == QStringLiteral("signal")) {
            program_.terminate();
            ExpectEnded(kCrashed);
        } else {
            if (end == QStringLiteral("converter")) {
                testing::WriteBytes(Folder() / "tavrel.dat", "contrast=9\r\n");
            }
            Say("");
            ExpectEnded(0);
        }
        ExpectGuardianGone();
        for (int start = 0; start < 2; ++start) {
            fs::remove(Root() / "stderr");
            StartApplied({QStringLiteral("--on-input=close")});
            const bool toldNow = StandardError().contains("when the last run here ended");
            QCOMPARE(toldNow, !told.isEmpty() && start == 0);
            QVERIFY2(!toldNow || StandardError().contains(told), StandardError());
            Say("");
            ExpectEnded(0);
            ExpectGuardianGone();
        }
    }

    // A copy killed outright leaves its folder to the next copy once its guardian is done.
    void lockOfAKilledCopyIsReleased() {
        StartApplied();
        program_.kill();
        QVERIFY(program_.waitForFinished(20000));
        StartApplied();
        program_.terminate();
        ExpectEnded(kCrashed);
        QTRY_COMPARE_WITH_TIMEOUT(DataFile(), kStartUp, kRestoredWithinMs);
    }
};

} // namespace tavrelpd

QTEST_GUILESS_MAIN(tavrelpd::EndOfRunTest)
#include "test_end_of_run.moc"
