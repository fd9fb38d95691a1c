/*
 * Starts the built program as a child process and checks its answer to a command line: standard
 * output, standard error, exit status and what is on disk. One test is driven by a table, whose
 * rows either open a window, which runs until the test ends it with a signal, or make the program
 * answer and end by itself. The other test passes a folder name that is not valid UTF-8, through a
 * shell. Every test builds a scratch folder of its own before the program starts, and the table's
 * test compares that folder's content before and after the run.
 */
#include "program_folder.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace tavrelpd {

using testing::ScratchDirectory;

// The program started from a terminal with each command line, with no display to open a window
// on: what it answers, with what status, and that it writes nothing anywhere.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    // In the expected error and the arguments, "@" stands for the scratch folder, whose path is
    // known only once a row runs. Empty output or error means that the stream must stay empty; any
    // other text need only be contained in it. The status is compared only in rows that open no
    // window, since the others end by a signal.
    void answersEachCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("startedIn"); // under the scratch folder
        QTest::addColumn<bool>("opensTheWindow");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");

        // Tavrel's folder lacks its readme here, so the program says which folder it read.
        QTest::newRow("folder") << QStringList{"@/tavrel"} << "elsewhere" << true << 0 << ""
                                << "'TavrelPD.txt' is missing in '@/tavrel'";
        // Started in the scratch folder itself, yet the message must name the absolute path.
        QTest::newRow("relative folder") << QStringList{"tavrel"} << "" << true << 0 << ""
                                         << "'TavrelPD.txt' is missing in '@/tavrel'";
        QTest::newRow("missing folder") << QStringList{"nowhere"} << "" << false << 2 << ""
                                        << "there is no folder 'nowhere'";
        // As a file manager's Open With names it.
        QTest::newRow("one of the three files")
            << QStringList{"tavrel/tavrel.dat"} << "" << true << 0 << ""
            << "'TavrelPD.txt' is missing in '@/tavrel'";
        // The file exists, so this row fails on its name alone: unlike tavrel.dat above, it does
        // not stand for the folder it lies in.
        QTest::newRow("another file as the folder")
            << QStringList{"tavrel/other.txt"} << "" << false << 2 << ""
            << "'tavrel/other.txt' is not a folder";
        // Both folders exist, so only their number can be what is refused.
        QTest::newRow("two folders") << QStringList{"tavrel", "elsewhere"} << "" << false << 2 << ""
                                     << "one folder at most";
        QTest::newRow("--help") << QStringList{"--help"} << "" << false << 0 << "[FOLDER]"
                                << "";
        QTest::newRow("--version")
            << QStringList{"--version"} << "" << false << 0 << "tavrelpd " TAVRELPD_VERSION "\n"
            << "";
        QTest::newRow("-v") << QStringList{"-v"} << "" << false << 0
                            << "tavrelpd " TAVRELPD_VERSION "\n"
                            << "";
        QTest::newRow("-h") << QStringList{"-h"} << "" << false << 0 << "[FOLDER]"
                            << "";
        QTest::newRow("unknown option")
            << QStringList{"--colour"} << "" << false << 2 << ""
            << "Unknown option '--colour'. 'tavrelpd --help' lists the options.";
    }

    void answersEachCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, startedIn);
        QFETCH(bool, opensTheWindow);
        const ScratchDirectory scratch;
        const QTemporaryDir runtime; // its locks and socket are no file of the user's
        const QString root = QString::fromStdString(scratch.path().string());
        QVERIFY(QDir(root).mkpath(QStringLiteral("tavrel")));
        QVERIFY(QDir(root).mkpath(QStringLiteral("elsewhere")));
        // TavrelPD.txt is left out on purpose: the complaint about it is how the window rows learn
        // which folder was read.
        testing::WriteBytes(scratch.path() / "tavrel/tavrel.dat", testing::kStartUpData);
        testing::WriteBytes(scratch.path() / "tavrel/TavrelPD.dat", testing::kTemplate);
        testing::WriteBytes(scratch.path() / "tavrel/other.txt", "other");
        // Taken after the test's own files are written and before the program starts, so that any
        // difference at the end is the program's doing.
        const auto before = Snapshot(root);
        // With a scratch folder /tmp/x, "@/tavrel" becomes "/tmp/x/tavrel"; the expected error
        // gets the same replacement below.
        arguments.replaceInStrings(QStringLiteral("@"), root);

        QProcess program;
        program.setWorkingDirectory(root + QLatin1Char('/') + startedIn);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The test may itself run on a desktop or with a platform set. Without these variables, a
        // row that should open no window has no display to fall back on.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        if (opensTheWindow) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        }
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PROGRAM), arguments);
        QVERIFY(program.waitForStarted());
        QFETCH(QString, error);
        error.replace(QStringLiteral("@"), root);
        QByteArray standardError;
        if (opensTheWindow) {
            // waitForReadyRead() watches only the current read channel, which is standard output
            // unless changed; the loop below would miss the message.
            program.setReadChannel(QProcess::StandardError);
            // Ends once the message is complete, or when 20 seconds bring nothing new or the
            // program ends; the checks further down then fail with what was read.
            while (!standardError.contains(error.toLocal8Bit()) &&
                   program.waitForReadyRead(20000)) {
                standardError += program.readAllStandardError();
            }
            program.terminate();
        }
        QVERIFY(program.waitForFinished(20000));
        // Read again after the end, so that the count of lines below covers everything the program
        // said.
        standardError += program.readAllStandardError();

        if (opensTheWindow) {
            // It ran until it was told to end, by a signal that it does not survive.
            QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        } else {
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QTEST(program.exitCode(), "status");
        }
        QFETCH(QString, output);
        const QByteArray standardOutput = program.readAllStandardOutput();
        QVERIFY2(output.isEmpty() ? standardOutput.isEmpty()
                                  : standardOutput.contains(output.toLocal8Bit()),
                 standardOutput);
        // An expected error must be the only line: a second warning, even a harmless one, fails
        // the row.
        QVERIFY2(error.isEmpty() ? standardError.isEmpty()
                                 : standardError.contains(error.toLocal8Bit()) &&
                                       standardError.count('\n') == 1,
                 standardError);
        QCOMPARE(Snapshot(root), before);
    }

    // A folder whose name is not UTF-8 is worked in all the same, as the argument names it and as
    // the current folder, and standard error names it in a form that the user can read.
    void folderNamedInAnyBytes() {
        const ScratchDirectory scratch;
        const QTemporaryDir runtime;
        // The escape \xfe stops at "n", which is no hexadecimal digit; a name going on with a to f
        // or a digit would be read into the escape.
        const std::filesystem::path folder = scratch.path() / "bad\xff\xfename";
        std::filesystem::create_directory(folder);
        testing::WriteBytes(folder / "tavrel.dat", testing::kStartUpData);
        testing::WriteBytes(folder / "TavrelPD.dat", testing::kTemplate);

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(QString::fromStdString(scratch.path().string()));
        program.setReadChannel(QProcess::StandardError);
        // The shell makes the bytes that no QString could carry.
        program.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("folder=$(printf 'bad\\377\\376name'); cd \"$folder\" && "
                                      "exec \"$0\" \"../$folder\""),
                       QStringLiteral(PROGRAM)});
        // The argument is "../" and the name, given from inside the folder, but the message must
        // show the plain absolute path, with each invalid byte written as a backslash, x and two
        // digits.
        const QByteArray expected = "'TavrelPD.txt' is missing in '" +
                                    QByteArray::fromStdString(scratch.path().string()) +
                                    "/bad\\xff\\xfename'";
        QByteArray standardError;
        while (!standardError.contains(expected) && program.waitForReadyRead(20000)) {
            standardError += program.readAllStandardError();
        }
        QVERIFY2(standardError.contains(expected), standardError);
        // The shell replaced itself with the program through exec, so this signal reaches the
        // program and not a shell waiting for it.
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
    }

private:
    // Every file under the folder with its bytes, so that a test sees anything written.
    static QMap<QString, QByteArray> Snapshot(const QString &root) {
        // Keyed by path, so the order in which the file system lists entries does not matter when
        // two snapshots are compared.
        QMap<QString, QByteArray> files;
        for (const auto &entry :
             std::filesystem::recursive_directory_iterator(root.toStdString())) {
            // Folders are listed too, with empty content, so that a newly made empty folder also
            // shows as a difference.
            files[QString::fromStdString(entry.path().string())] =
                entry.is_regular_file()
                    ? QByteArray::fromStdString(testing::ReadBytes(entry.path()))
                    : QByteArray();
        }
        return files;
    }
};

} // namespace tavrelpd

// Needs no display for the test itself: only the child process ever opens a window.
QTEST_GUILESS_MAIN(tavrelpd::CommandLineTest)
#include "test_command_line.moc"
