// What the main window shows of each Apply's outcome, worked out without a window: the caption,
// what the box selects (in the box's own UTF-16 units, whatever the characters before), the word
// in the meter's place and the whole reason.

#include "outcome_view.h"

#include <QtTest>

namespace tavrelpd {

class OutcomeViewTest : public QObject {
    Q_OBJECT

private slots:
    void eachOutcomeIsShownAsItCame_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("kind"); // the outcome's index in ApplyOutcome
        QTest::addColumn<int>("at");   // an invalid character's position, a too long text's start
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("reasonStart");
        // A character of two UTF-16 units before the refused one moves its selection by two.
        const QString wide = QStringLiteral("a\U0001F600\u00e9b");
        QTest::newRow("invalid after a wide character")
            << wide << 1 << 3 << kInvalidCharacterCaption << 3 << 1 << QStringLiteral("invalid 'é'")
            << QStringLiteral("Not applied: 'é', the selected character");
        QTest::newRow("invalid wide character")
            << wide << 1 << 2 << kInvalidCharacterCaption << 1 << 2
            << QStringLiteral("invalid '\U0001F600'") << QStringLiteral("Not applied:");
        QTest::newRow("too long") << QStringLiteral("WWWWWWWWWWWWWWWWWWW") << 2 << 16
                                  << kTooLongCaption << 16 << 3 << QStringLiteral("too long")
                                  << QStringLiteral("Not applied: the description is wider");
        QTest::newRow("bad template")
            << QStringLiteral("Hello") << 3 << 0 << QString() << -1 << -1
            << QStringLiteral("bad template") << QStringLiteral("Not applied: the marker");
        QTest::newRow("cannot write") << QStringLiteral("Hello") << 4 << 0 << kCannotWriteCaption
                                      << -1 << -1 << QStringLiteral("cannot write")
                                      << QStringLiteral("Not applied: tavrel.dat could not be "
                                                        "written: disk full.");
        QTest::newRow("applied") << QStringLiteral("Hello") << 0 << 0 << QString() << -1 << -1
                                 << QStringLiteral("applied")
                                 << QStringLiteral("Applied: Tavrel's next program");
        QTest::newRow("put back") << QString() << 0 << 0 << QString() << -1 << -1
                                  << QStringLiteral("put back")
                                  << QStringLiteral("Applied: tavrel.dat holds its start-up");
    }

    void eachOutcomeIsShownAsItCame() {
        QFETCH(QString, box);
        QFETCH(int, kind);
        QFETCH(int, at);
        const std::size_t place = static_cast<std::size_t>(at);
        const ApplyOutcome outcomes[] = {Written{}, InvalidCharacter{place}, TooLong{120, place, 3},
                                         BadTemplate{}, WriteFailed{"disk full"}};
        const ApplyOutcome &outcome = outcomes[kind];
        const OutcomeView view = ViewOf(outcome, box, ToDescriptionText(box));

        QTEST(view.errorCaption, "caption");
        QFETCH(int, selStart);
        QCOMPARE(view.selects, selStart >= 0);
        if (view.selects) {
            QCOMPARE(view.selStart, qsizetype{selStart});
            QTEST(int(view.selLength), "selLength");
        }
        QTEST(view.word, "word");
        QFETCH(QString, reasonStart);
        QVERIFY2(view.reason.startsWith(reasonStart), qPrintable(view.reason));
        QCOMPARE(view.failed, kind != 0);
    }
};

} // namespace tavrelpd

QTEST_GUILESS_MAIN(tavrelpd::OutcomeViewTest)
#include "test_outcome_view.moc"
