#include "window_test.h"

#include <QLabel>
#include <QProcess>
#include <QtTest>

#include <cerrno>

// inotify as a user meets it past fs.inotify.max_user_instances, which a test cannot lower.
extern "C" int __wrap_inotify_init1(int) {
    errno = EMFILE;
    return -1;
}

namespace tavrelpd {

using testing::ReadBytes;

class WithoutInotifyTest : public QObject {
    Q_OBJECT

private:
    testing::WindowFixture fixture_;

private slots:
    void init() { fixture_.SetUp(); }
    void cleanup() { fixture_.TearDown(); }

    // Without inotify nothing tells of reads, and everything else works as before.
    void everyApplyStillWrites() {
        fixture_.Open();
        for (const char *description : {"Hello", "World"}) {
            fixture_.ApplyText(QString::fromLatin1(description));
            QCOMPARE(ReadBytes("tavrel.dat"),
                     std::string("; settings\r\ndescription=") + description + "\r\n");
        }
        QProcess reader;
        reader.start(QStringLiteral("cat"), {QStringLiteral("tavrel.dat")});
        QVERIFY(reader.waitForFinished());
        QTest::qWait(200);
        auto *meter = fixture_.In<QLabel>("lblWidthMeter");
        QVERIFY2(!meter->text().startsWith(QStringLiteral("read at")), qPrintable(meter->text()));
        QVERIFY(fixture_.Window().isVisible());
    }
};

} // namespace tavrelpd

QTEST_MAIN(tavrelpd::WithoutInotifyTest)
#include "test_without_inotify.moc"
