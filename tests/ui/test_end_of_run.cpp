#include "program_folder.h"
#include "qtest_printers.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

namespace tavrelpd {

using testing::ReadBytes;
using testing::ScratchDirectory;

// Runs the program with one Apply made, then ends it from outside, as a logout, a closed terminal
// or a lost display would.
class EndOfRunTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScratchDirectory> scratch_;
    QProcess program_;

    void startApplied(const QStringList &arguments = {}) {
        program_.setWorkingDirectory(QString::fromStdString(scratch_->path().string()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program_.setProcessEnvironment(environment);
        program_.start(QStringLiteral(APPLIED_PROGRAM), arguments);
        QVERIFY(program_.waitForStarted());
        QByteArray output;
        while (!output.contains("applied") && program_.waitForReadyRead(20000)) {
            output += program_.readAllStandardOutput();
        }
        QVERIFY(output.contains("applied"));
        QCOMPARE(DataFile(), QByteArray("; settings\r\ndescription=Hello\r\n"));
    }

    QByteArray DataFile() const {
        return QByteArray::fromStdString(ReadBytes(scratch_->path() / "tavrel.dat"));
    }

    void expectEnded(int exitCode) {
        QVERIFY(program_.waitForFinished(20000));
        QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program_.exitCode(), exitCode);
    }

private slots:
    void init() {
        scratch_ = std::make_unique<ScratchDirectory>();
        testing::WriteProgramFolder();
    }

    void cleanup() {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished();
        }
        scratch_.reset();
    }

    void signalRestoresTheStartUpContent_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void signalRestoresTheStartUpContent() {
        QFETCH(int, signal);
        startApplied();
        QCOMPARE(::kill(static_cast<pid_t>(program_.processId()), signal), 0);
        expectEnded(0);
        QCOMPARE(DataFile(), QByteArray::fromStdString(testing::kStartUpData));
    }

    void exitRestoresTheStartUpContent() {
        startApplied({QStringLiteral("exit")});
        program_.write("exit\n");
        expectEnded(EXIT_FAILURE);
        QCOMPARE(DataFile(), QByteArray::fromStdString(testing::kStartUpData));
    }

    // No window is left to show it, so the reason goes to standard error and the status says it.
    void failedRestoreIsReportedOnStandardError() {
        startApplied();
        std::filesystem::remove(scratch_->path() / "tavrel.dat");
        std::filesystem::create_directory(scratch_->path() / "tavrel.dat");
        program_.terminate();
        expectEnded(EXIT_FAILURE);
        QVERIFY(program_.readAllStandardError().contains("could not put the start-up content"));
    }
};

} // namespace tavrelpd

QTEST_GUILESS_MAIN(tavrelpd::EndOfRunTest)
#include "test_end_of_run.moc"
