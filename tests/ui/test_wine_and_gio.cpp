// Where users keep Tavrel and how they open its files: the converter, a stand-in of our own built
// for Windows, run by the real Wine in a prefix of the test's own; and the desktop's GIO, asked of
// an installed tree which program opens tavrel.dat, and made to open it.

#include "applied_program.h"
#include "program_folder.h"
#include "started_processes.h"

#include "tavrelpd/write_record.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace tavrelpd {

namespace fs = std::filesystem;
using testing::ReadBytes;

constexpr int kWaitMs = 60000;
const char kWine[] = "/usr/lib/wine/wine64";
const char kWineServer[] = "/usr/lib/wine/wineserver64";

class WineAndGioTest : public QObject {
    Q_OBJECT

private:
    // One home folder for the whole run, and in it the one Wine prefix.
    std::unique_ptr<testing::ScratchDirectory> run_;
    QProcessEnvironment environment_;

    fs::path Home() const { return run_->path() / "home"; }
    fs::path Prefix() const { return Home() / ".wine"; }
    fs::path Converter() const { return run_->path() / "tavrel.exe"; }
    static QString Path(const fs::path &path) { return QString::fromStdString(path.string()); }

    // A command's standard output, once it has ended with status 0; none if it did not.
    std::optional<QByteArray> Run(const QString &program, const QStringList &arguments,
                                  const fs::path &folder = {}) const {
        QProcess command;
        command.setProcessEnvironment(environment_);
        if (!folder.empty()) {
            command.setWorkingDirectory(Path(folder));
        }
        command.start(program, arguments);
        testing::StartedProcesses::Add(static_cast<pid_t>(command.processId()));
        if (!command.waitForFinished(kWaitMs) || command.exitStatus() != QProcess::NormalExit ||
            command.exitCode() != 0) {
            qWarning() << program << arguments << command.readAllStandardError();
            return std::nullopt;
        }
        return command.readAllStandardOutput();
    }

    // The process of the program that holds the lock of `folder`, started by someone else on
    // the test's behalf (GIO), and so an orphan of the test's: the test is its subreaper.
    static pid_t OrphanedProgram() {
        for (const auto &entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state;
            pid_t parent = 0;
            if (stat >> pid >> name >> state >> parent && parent == ::getpid() &&
                name == "(tavrelpd)") {
                return static_cast<pid_t>(std::stol(pid));
            }
        }
        return 0;
    }

    // Whether some process holds the lock that a copy of the program takes on `folder`.
    bool FolderIsWorkedIn(const fs::path &folder) const {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) {
            return false;
        }
        const fs::path lock = run_->path() / "state/tavrelpd" /
                              ("tavrelpd-" + std::to_string(info.st_dev) + "-" +
                               std::to_string(info.st_ino) + ".lock");
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }

private slots:
    void initTestCase() {
        QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        if (!fs::exists(kWine) ||
            QStandardPaths::findExecutable(QStringLiteral("x86_64-w64-mingw32-gcc")).isEmpty()) {
            if (qEnvironmentVariableIsSet("TAVRELPD_REQUIRE_DISPLAYS")) {
                QFAIL("wine64 and the MinGW compiler are needed and missing");
            }
            QSKIP("needs wine64 and the MinGW compiler");
        }
        run_ = std::make_unique<testing::ScratchDirectory>();
        for (const char *folder : {"home", "state", "config", "runtime", "empty"}) {
            fs::create_directories(run_->path() / folder);
        }
        fs::permissions(run_->path() / "runtime", fs::perms::owner_all);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("HOME"), Path(Home()));
        environment_.insert(QStringLiteral("WINEPREFIX"), Path(Prefix()));
        environment_.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        environment_.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        environment_.insert(QStringLiteral("XDG_STATE_HOME"), Path(run_->path() / "state"));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(run_->path() / "config"));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(run_->path() / "runtime"));
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void cleanupTestCase() {
        if (run_ && fs::exists(Prefix())) {
            Run(QString::fromLatin1(kWineServer), {QStringLiteral("-k")});
        }
        run_.reset();
    }

    // Started as the menu starts it (in the home folder, nothing remembered), the program finds
    // Tavrel's folder in the Wine prefix and works there: the converter, under Wine, reads what was
    // applied, and its own later save is kept at the end, the start-up content saved aside.
    void theConverterUnderWineReadsWhatWasApplied() {
        QVERIFY(Run(QStringLiteral("x86_64-w64-mingw32-gcc"),
                    {QStringLiteral("-O2"), QStringLiteral("-o"), Path(Converter()),
                     QStringLiteral(STAND_IN_CONVERTER)}));
        // About three seconds, once in a run: only this function needs a prefix.
        QVERIFY2(
            Run(QString::fromLatin1(kWine), {QStringLiteral("wineboot"), QStringLiteral("-i")}),
            "wine could not make its prefix");
        QVERIFY(fs::is_directory(Prefix() / "drive_c"));
        const fs::path tavrel = Prefix() / "drive_c/Program Files/Tavrel";
        fs::create_directories(tavrel);
        fs::current_path(tavrel);
        testing::WriteProgramFolder();
        fs::copy_file(Converter(), tavrel / "tavrel.exe", fs::copy_options::overwrite_existing);

        QProcess program;
        QVERIFY(testing::StartListed(
            program, {QStringLiteral(APPLIED_PROGRAM), QStringLiteral("--on-input=close")},
            Path(Home()), environment_, Path(run_->path() / "stderr")));
        QVERIFY(program.waitForReadyRead(kWaitMs));
        QVERIFY(program.readAllStandardOutput().contains("applied"));
        QVERIFY2(ReadBytes(run_->path() / "stderr").find("found in a Wine prefix") !=
                     std::string::npos,
                 ReadBytes(run_->path() / "stderr").c_str());

        const std::optional<QByteArray> read =
            Run(QString::fromLatin1(kWine), {QStringLiteral("tavrel.exe")}, tavrel);
        QCOMPARE(read.value_or("unread"), QByteArray("; settings\r\ndescription=Hello\r\n"));
        QVERIFY(Run(QString::fromLatin1(kWine),
                    {QStringLiteral("tavrel.exe"), QStringLiteral("; saved by Tavrel\r\n")},
                    tavrel));

        program.write("\n");
        QVERIFY(program.waitForFinished(kWaitMs));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(ReadBytes(tavrel / "tavrel.dat"), std::string("; saved by Tavrel\r\n"));
        // Wine saved it in place, over the file of the last Apply's, whose mark is gone with it.
        QCOMPARE(::getxattr((tavrel / "tavrel.dat").c_str(), tavrelpd::kMarkAttribute, nullptr, 0),
                 ssize_t(-1));
        bool saved = false;
        for (const auto &entry : fs::directory_iterator(run_->path() / "state/tavrelpd")) {
            const std::string name = entry.path().filename().string();
            saved = saved || (name.starts_with("tavrel.dat-") && !name.ends_with(".folder") &&
                              ReadBytes(entry.path()) == testing::kStartUpData);
        }
        QVERIFY2(saved, "the start-up content was not saved aside");
    }

    // On a tree that `cmake --install` made: GIO takes tavrel.dat and TavrelPD.dat for Tavrel's
    // files and opens them with the program, in their folder; a text file and a folder keep the
    // programs they had.
    void theDesktopOpensTavrelsFilesWithTheProgram() {
        const fs::path installed = run_->path() / "usr";
        QVERIFY(
            Run(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(BUILD_FOLDER),
                                          QStringLiteral("--prefix"), Path(installed)}));
        QProcessEnvironment desktop = environment_;
        desktop.insert(QStringLiteral("PATH"),
                       Path(installed / "bin") + QLatin1Char(':') + desktop.value("PATH"));
        desktop.insert(QStringLiteral("XDG_DATA_DIRS"), Path(installed / "share"));
        desktop.insert(QStringLiteral("XDG_DATA_HOME"), Path(run_->path() / "empty"));
        desktop.insert(QStringLiteral("XDG_CONFIG_DIRS"), Path(run_->path() / "empty"));
        const QProcessEnvironment before = std::exchange(environment_, desktop);

        const fs::path folder = run_->path() / "Tavrel";
        fs::create_directories(folder);
        fs::current_path(folder);
        testing::WriteProgramFolder();
        testing::WriteBytes("notes.txt", "notes\n");
        const auto type = [&](const char *name) {
            return Run(QStringLiteral("gio"),
                       {QStringLiteral("info"), QStringLiteral("-a"),
                        QStringLiteral("standard::content-type"), Path(folder / name)})
                .value_or(QByteArray());
        };
        QVERIFY(type("tavrel.dat").contains("application/x-tavrel-data"));
        QVERIFY(type("TavrelPD.dat").contains("application/x-tavrel-data"));
        QVERIFY(type("notes.txt").contains("text/plain"));
        const auto opener = [&](const char *kind) {
            return Run(QStringLiteral("gio"), {QStringLiteral("mime"), QString::fromLatin1(kind)})
                .value_or(QByteArray());
        };
        QVERIFY(
            opener("application/x-tavrel-data")
                .contains("Default application for \xe2\x80\x9c"
                          "application/x-tavrel-data\xe2\x80\x9d: org.example.tavrelpd.desktop"));
        QVERIFY(!opener("text/plain").contains("tavrelpd"));
        QVERIFY(!opener("inode/directory").contains("tavrelpd"));

        QVERIFY(Run(QStringLiteral("gio"), {QStringLiteral("open"), Path(folder / "tavrel.dat")}));
        QVERIFY(testing::Eventually([&] { return FolderIsWorkedIn(folder); }, kWaitMs));
        const pid_t opened = OrphanedProgram();
        QVERIFY(opened > 0);
        testing::StartedProcesses::Add(opened);
        QCOMPARE(::kill(opened, SIGTERM), 0);
        QVERIFY(testing::Eventually([&] { return !FolderIsWorkedIn(folder); }, kWaitMs));
        environment_ = before;
    }
};

} // namespace tavrelpd

QTEST_GUILESS_MAIN(tavrelpd::WineAndGioTest)
#include "test_wine_and_gio.moc"
