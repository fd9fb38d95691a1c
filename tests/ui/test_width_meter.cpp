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
        QTest::addColumn<QTestEventList>("typing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<bool>("red");

        QTestEventList w;
        w.addKeyClick(Qt::Key_W);
        QTest::newRow("within") << "Hello orld" << 6 << w << "Hello world"
                                << "40/100" << false;
        QTestEventList a;
        a.addKeyClicks(QStringLiteral("a"));
        QTest::newRow("exactly the limit")
            << QString(16, u'm') << 16 << a << QString(16, u'm') + "a"
            << "100/100" << false;
        QTestEventList m;
        m.addKeyClicks(QStringLiteral("m"));
        QTest::newRow("beyond") << QString(16, u'm') << 0 << m << QString(17, u'm') << "102/100"
                                << true;
        QTestEventList fullStop;
        fullStop.addKeyClicks(QStringLiteral("."));
        QTest::newRow("invalid") << "ab" << 1 << fullStop << "a.b"
                                 << "invalid" << true;
        QTestEventList question;
        question.addKeyClicks(QStringLiteral("?"));
        QTest::newRow("invalid wins")
            << QString(30, u'W') << 30 << question << QString(30, u'W') + "?"
            << "invalid" << true;
        QTestEventList backspace;
        backspace.addKeyClick(Qt::Key_Backspace);
        QTest::newRow("emptied") << "a" << 1 << backspace << ""
                                 << "" << false;
    }

    void followsTheTyping() {
        QFETCH(QString, start);
        QFETCH(int, cursor);
        QFETCH(QTestEventList, typing);
        QFETCH(QString, text);
        QLineEdit box;
        box.resize(270, 19);
        auto *meter = new WidthMeter(box);
        box.setText(start);
        box.setCursorPosition(cursor);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        typing.simulate(&box);
        QCOMPARE(box.text(), text);
        QCOMPARE(box.cursorPosition(), cursor + int(text.size() - start.size()));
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
