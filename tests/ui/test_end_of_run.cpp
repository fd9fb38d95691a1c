#include "applied_program.h"
#include "program_folder.h"
#include "qtest_printers.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrelpd {

using testing::kStartUpData;
using testing::ReadBytes;
using testing::ScratchDirectory;

const QByteArray kApplied = "; settings\r\ndescription=Hello\r\n";

// An X server of the test's own, for what happens only on a real display.
class XServer {
public:
    XServer() {
        for (int attempt = 0; attempt < 20 && !running_; ++attempt) {
            number_ = 100 + QRandomGenerator::global()->bounded(800);
            if (QFile::exists(Socket())) {
                continue;
            }
            server_.start(QStringLiteral("Xvfb"),
                          {Display(), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            for (int wait = 0; wait < 100 && !QFile::exists(Socket()); ++wait) {
                QThread::msleep(50);
            }
            running_ = QFile::exists(Socket());
        }
    }
    ~XServer() { Kill(); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool Running() const { return running_; }
    QString Display() const { return QStringLiteral(":%1").arg(number_); }
    void Kill() {
        server_.kill();
        server_.waitForFinished();
    }

private:
    QString Socket() const { return QStringLiteral("/tmp/.X11-unix/X%1").arg(number_); }

    QProcess server_;
    int number_ = 0;
    bool running_ = false;
};

// Runs the whole program with one Apply made, then ends it from outside, as a logout, a closed
// terminal, a kill, a lost display or the user would, and looks at the data file it leaves.
class EndOfRunTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScratchDirectory> scratch_;
    QProcess program_;
    QString startIn_; // the folder the program is started from, if not its own

    QString Folder() const { return QString::fromStdString(scratch_->path().string()); }
    QString StateFolder() const { return Folder() + QStringLiteral("/state"); }
    QByteArray DataFile() const {
        return QByteArray::fromStdString(ReadBytes(scratch_->path() / "tavrel.dat"));
    }

    static QProcessEnvironment Environment(const QString &stateFolder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), stateFolder);
        return environment;
    }

    // The program, or a wrapper (prlimit, setpriv) and then the program, in the scratch folder.
    void Start(QProcess &process, const QStringList &command) {
        process.setWorkingDirectory(startIn_.isEmpty() ? Folder() : startIn_);
        process.setProcessEnvironment(Environment(StateFolder()));
        process.start(command.first(), command.mid(1));
        QVERIFY(process.waitForStarted());
    }

    void StartApplied(const QStringList &arguments = {}, const QStringList &wrapper = {}) {
        Start(program_, wrapper + QStringList{QStringLiteral(APPLIED_PROGRAM)} + arguments);
        QVERIFY(WaitForOutput(program_, "applied"));
        QCOMPARE(DataFile(), kApplied);
    }

    static bool WaitForOutput(QProcess &process, const QByteArray &line) {
        QByteArray output;
        while (!output.contains(line) && process.waitForReadyRead(20000)) {
            output += process.readAllStandardOutput();
        }
        return output.contains(line);
    }

    void ExpectEnded(int exitCode) {
        QVERIFY(program_.waitForFinished(20000));
        QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program_.exitCode(), exitCode);
    }

    void Signal(int signal) {
        QCOMPARE(::kill(static_cast<pid_t>(program_.processId()), signal), 0);
    }

    void StartOnDisplay(const XServer &display) {
        program_.setWorkingDirectory(Folder());
        QProcessEnvironment environment = Environment(StateFolder());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display.Display());
        program_.setProcessEnvironment(environment);
        program_.start(QStringLiteral(APPLIED_PROGRAM));
        QVERIFY(WaitForOutput(program_, "applied"));
        QCOMPARE(DataFile(), kApplied);
    }

    // Where the program saved the start-up content it could not put back.
    QStringList RecoveryFiles() const {
        return QDir(StateFolder() + QStringLiteral("/tavrelpd")).entryList(QDir::Files);
    }

private slots:
    void init() {
        scratch_ = std::make_unique<ScratchDirectory>();
        testing::WriteProgramFolder();
        startIn_.clear();
    }

    void cleanup() {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished();
        }
        scratch_.reset();
    }

    // Every signal that would end the program by default ends it through the restore; SIGPIPE,
    // which only a broken pipe sends, is ignored.
    void signalRestoresTheStartUpContent_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("ends");
        for (const auto &[name, signal] : {std::pair{"SIGTERM", SIGTERM},
                                           {"SIGHUP", SIGHUP},
                                           {"SIGINT", SIGINT},
                                           {"SIGQUIT", SIGQUIT},
                                           {"SIGUSR1", SIGUSR1},
                                           {"SIGUSR2", SIGUSR2},
                                           {"SIGALRM", SIGALRM},
                                           {"SIGXCPU", SIGXCPU},
                                           {"SIGVTALRM", SIGVTALRM},
                                           {"SIGPWR", SIGPWR},
                                           {"SIGPROF", SIGPROF},
                                           {"SIGIO", SIGIO}}) {
            QTest::newRow(name) << signal << true;
        }
        QTest::newRow("SIGRTMIN") << int(SIGRTMIN) << true;
        QTest::newRow("SIGRTMAX") << int(SIGRTMAX) << true;
        QTest::newRow("SIGPIPE") << SIGPIPE << false;
    }

    void signalRestoresTheStartUpContent() {
        QFETCH(int, signal);
        QFETCH(bool, ends);
        StartApplied();
        Signal(signal);
        if (!ends) {
            QVERIFY(!program_.waitForFinished(300));
            QCOMPARE(DataFile(), kApplied);
            Signal(SIGTERM);
        }
        ExpectEnded(0);
        QCOMPARE(DataFile(), QByteArray::fromStdString(kStartUpData));
    }

    void exitRestoresTheStartUpContent() {
        StartApplied({QStringLiteral("--on-input=exit")});
        program_.write("\n");
        ExpectEnded(testing::kLostDisplayStandIn);
        QCOMPARE(DataFile(), QByteArray::fromStdString(kStartUpData));
    }

    // On a real display: the X server goes away, or something destroys the window from outside.
    void displayThatLetsTheWindowGoRestores_data() {
        QTest::addColumn<bool>("serverDies");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("display lost") << true << 1; // the status is Qt's own
        QTest::newRow("window destroyed") << false << 0;
    }

    void displayThatLetsTheWindowGoRestores() {
        QFETCH(bool, serverDies);
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("needs Xvfb and xdotool");
        }
        XServer display;
        QVERIFY(display.Running());
        StartOnDisplay(display);
        if (serverDies) {
            display.Kill();
        } else {
            QProcess xdotool;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), display.Display());
            xdotool.setProcessEnvironment(environment);
            xdotool.start(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--all"),
                           QStringLiteral("--pid"), QString::number(program_.processId()),
                           QStringLiteral("--name"), QStringLiteral("^Tavrel Program Description$"),
                           QStringLiteral("windowclose")});
            QVERIFY(xdotool.waitForFinished(20000));
            QCOMPARE(xdotool.exitCode(), 0);
        }
        QFETCH(int, exitCode);
        ExpectEnded(exitCode);
        QCOMPARE(DataFile(), QByteArray::fromStdString(kStartUpData));
    }

    void uncaughtExceptionRestoresTheStartUpContent() {
        StartApplied({QStringLiteral("--on-input=throw")});
        program_.write("\n");
        QVERIFY(program_.waitForFinished(20000));
        QCOMPARE(program_.exitStatus(), QProcess::CrashExit);
        QCOMPARE(DataFile(), QByteArray::fromStdString(kStartUpData));
    }

    // The converter saved its settings while the program ran: they are kept, and said so.
    void dataFileChangedBehindTheProgramIsKept() {
        StartApplied();
        testing::WriteBytes(scratch_->path() / "tavrel.dat", "contrast=9\r\n");
        program_.terminate();
        ExpectEnded(0);
        QCOMPARE(DataFile(), QByteArray("contrast=9\r\n"));
        QVERIFY(program_.readAllStandardError().contains("changed by another program"));
    }

    // A data file that can no longer be written (here: made read-only, for a program that runs
    // as an ordinary user) cannot get its start-up content back. The user may try Exit twice;
    // then, as at once when the program must end, the content goes to a recovery file.
    void failedRestoreSavesTheStartUpContent_data() {
        QTest::addColumn<QString>("onInput");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM") << QString() << SIGTERM << 1;
        QTest::newRow("lost display") << QStringLiteral("exit") << 0 << 1;
        QTest::newRow("Exit twice") << QStringLiteral("close") << 0 << 1;
    }

    void failedRestoreSavesTheStartUpContent() {
        QFETCH(QString, onInput);
        QFETCH(int, signal);
        QStringList asAnOrdinaryUser;
        if (::geteuid() == 0) {
            asAnOrdinaryUser = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
            QVERIFY(QDir().mkpath(StateFolder()));
            ::chmod(Folder().toLocal8Bit().constData(), 0777);
            ::chmod(StateFolder().toLocal8Bit().constData(), 0777);
            ::chmod((scratch_->path() / "tavrel.dat").c_str(), 0666);
        }
        StartApplied(onInput.isEmpty() ? QStringList()
                                       : QStringList{QStringLiteral("--on-input=") + onInput},
                     asAnOrdinaryUser);
        QCOMPARE(::chmod((scratch_->path() / "tavrel.dat").c_str(), 0444), 0);

        if (onInput == QStringLiteral("close")) {
            program_.write("\n");
            QVERIFY(WaitForOutput(program_, "still open"));
            QCOMPARE(DataFile(), kApplied);
        }
        if (signal != 0) {
            Signal(signal);
        } else {
            program_.write("\n");
        }
        QFETCH(int, exitCode);
        ExpectEnded(exitCode);

        const QByteArray standardError = program_.readAllStandardError();
        QVERIFY2(standardError.contains("could not put the start-up content"), standardError);
        const QStringList saved = RecoveryFiles();
        QCOMPARE(saved.size(), 1);
        QVERIFY2(standardError.contains(saved.first().toLocal8Bit()), standardError);
        QCOMPARE(ReadBytes((StateFolder() + "/tavrelpd/" + saved.first()).toStdString()),
                 kStartUpData);
        QCOMPARE(DataFile(), kApplied);
    }

    // Without its signal handling the program would leave an applied data file behind on the
    // next kill, so it does not start at all.
    void withoutSignalHandlingItDoesNotStart() {
        Start(program_, {QStringLiteral("prlimit"), QStringLiteral("--nofile=5"),
                         QStringLiteral(APPLIED_PROGRAM)});
        ExpectEnded(4);
        QVERIFY(program_.readAllStandardError().contains("signal"));
        QCOMPARE(DataFile(), QByteArray::fromStdString(kStartUpData));
    }

    // A second copy on a folder in use writes nothing: it brings the first copy forward, or says
    // that it cannot reach it; the first copy still puts its data file back at the end.
    void secondCopyLeavesTheFolderToTheFirst_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("sameSession");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("same folder") << QStringLiteral(".") << true << 0;
        QTest::newRow("through a link") << QStringLiteral("link") << true << 0;
        QTest::newRow("another session") << QStringLiteral(".") << false << 3;
    }

    void secondCopyLeavesTheFolderToTheFirst() {
        QFETCH(QString, folder);
        QFETCH(bool, sameSession);
        std::filesystem::create_directory_symlink(scratch_->path(), scratch_->path() / "link");
        StartApplied();
        const std::vector<std::string> names = scratch_->Names();

        QProcess second;
        second.setWorkingDirectory(Folder());
        QProcessEnvironment environment = Environment(StateFolder());
        if (!sameSession) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder());
        }
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(PROGRAM), {folder});
        QVERIFY(second.waitForFinished(20000));
        QTEST(second.exitCode(), "exitCode");
        QCOMPARE(second.readAllStandardError().count('\n'), 1);
        QCOMPARE(DataFile(), kApplied);
        QCOMPARE(scratch_->Names(), names);

        program_.terminate();
        ExpectEnded(0);
        QCOMPARE(DataFile(), QByteArray::fromStdString(kStartUpData));
    }

    // Started elsewhere on Tavrel's folder, it reads, writes and restores there, and only there.
    void folderArgumentReadsAndWritesThatFolder() {
        const QString elsewhere = Folder() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        startIn_ = elsewhere;
        StartApplied({Folder()});
        QCOMPARE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), {});
        program_.terminate();
        ExpectEnded(0);
        QCOMPARE(DataFile(), QByteArray::fromStdString(kStartUpData));
        QCOMPARE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), {});
    }

    // SIGKILL cannot be caught, so the applied text stays; the lock goes with the process.
    void lockOfAKilledCopyIsReleased() {
        StartApplied();
        program_.kill();
        QVERIFY(program_.waitForFinished(20000));
        testing::WriteProgramFolder();
        StartApplied();
        program_.terminate();
        ExpectEnded(0);
        QCOMPARE(DataFile(), QByteArray::fromStdString(kStartUpData));
    }
};

} // namespace tavrelpd

QTEST_GUILESS_MAIN(tavrelpd::EndOfRunTest)
#include "test_end_of_run.moc"
