#include "width_meter.h"

#include <QtTest>

namespace tavrelpd {

class WidthMeterTest : public QObject {
    Q_OBJECT

private slots:
    // Typing into the box as a user does: the meter follows, and the text and cursor are exactly
    // what the typing alone makes of them.
    void followsTheTyping_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<bool>("red");
        QTest::newRow("within") << "Hello orld" << 6 << "w"
                                << "40/100" << false;
        QTest::newRow("exactly the limit") << QString(16, u'm') << 16 << "a"
                                           << "100/100" << false;
        QTest::newRow("beyond") << QString(16, u'm') << 0 << "m"
                                << "102/100" << true;
        QTest::newRow("invalid") << "ab" << 1 << "."
                                 << "invalid" << true;
        QTest::newRow("invalid wins") << QString(30, u'W') << 30 << "?"
                                      << "invalid" << true;
        QTest::newRow("emptied") << "a" << 1 << "\b"
                                 << "" << false;
    }

    void followsTheTyping() {
        QFETCH(QString, start);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QLineEdit box;
        box.resize(270, 19);
        auto *meter = new WidthMeter(box);
        box.setText(start);
        box.setCursorPosition(cursor);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        if (typed == "\b") {
            QTest::keyClick(&box, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(&box, typed);
        }
        QString expected = start;
        if (typed == "\b") {
            expected.remove(cursor - 1, 1);
        } else {
            expected.insert(cursor, typed);
        }
        QCOMPARE(box.text(), expected);
        QCOMPARE(box.cursorPosition(), typed == "\b" ? cursor - 1 : cursor + 1);
        QTEST(meter->text(), "reading");
        QTEST(meter->palette().color(QPalette::WindowText) == QColor(200, 0, 0), "red");
        QVERIFY(box.textMargins().right() >= meter->width());
    }

    void typingOverASelectionKeepsTheFocus() {
        QLineEdit box(QStringLiteral("Hello world"));
        auto *meter = new WidthMeter(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        box.setFocus();
        box.setSelection(6, 5);
        QTest::keyClicks(&box, QStringLiteral("mmmmmmmmmmmmmmmm"));
        QCOMPARE(box.text(), QStringLiteral("Hello mmmmmmmmmmmmmmmm"));
        QCOMPARE(box.cursorPosition(), 22);
        QVERIFY(box.hasFocus());
        QCOMPARE(meter->text(), QStringLiteral("115/100"));
        box.setSelection(0, 5);
        QCOMPARE(box.selectedText(), QStringLiteral("Hello"));
    }
};

} // namespace tavrelpd

QTEST_MAIN(tavrelpd::WidthMeterTest)
#include "test_width_meter.moc"
