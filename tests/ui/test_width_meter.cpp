#include "width_meter.h"

#include "accessible_events.h"
#include "contrast.h"
#include "pixels.h"
#include "window_test.h"

#include <QPainter>
#include <QtTest>

namespace tavrelpd {

class WidthMeterTest : public QObject {
    Q_OBJECT

private slots:
    // Typing into the box as a user does: the meter follows in colours that read on a light and
    // a dark desktop alike, and the text and cursor are exactly what the typing alone makes.
    void followsTheTyping_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QTestEventList>("typing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<bool>("red");

        QTestEventList w;
        w.addKeyClick(Qt::Key_W);
        QTestEventList a;
        a.addKeyClicks(QStringLiteral("a"));
        QTestEventList m;
        m.addKeyClicks(QStringLiteral("m"));
        QTestEventList fullStop;
        fullStop.addKeyClicks(QStringLiteral("."));
        QTestEventList question;
        question.addKeyClicks(QStringLiteral("?"));
        QTestEventList backspace;
        backspace.addKeyClick(Qt::Key_Backspace);
        const QString sixteen(16, u'm');
        for (const bool dark : {false, true}) {
            const char *scheme = dark ? ", dark" : "";
            QTest::addRow("within%s", scheme)
                << "Hello orld" << 6 << w << "Hello world" << dark << "40/100" << false;
            QTest::addRow("exactly the limit%s", scheme)
                << sixteen << 16 << a << sixteen + "a" << dark << "100/100" << false;
            QTest::addRow("beyond%s", scheme)
                << sixteen << 0 << m << sixteen + "m" << dark << "102/100" << true;
            QTest::addRow("invalid%s", scheme)
                << "ab" << 1 << fullStop << "a.b" << dark << "invalid" << true;
        }
        QTest::newRow("invalid wins") << QString(30, u'W') << 30 << question
                                      << QString(30, u'W') + "?" << false << "invalid" << true;
        QTest::newRow("emptied") << "a" << 1 << backspace << "" << false << "" << false;
    }

    void followsTheTyping() {
        QFETCH(QString, start);
        QFETCH(int, cursor);
        QFETCH(QTestEventList, typing);
        QFETCH(QString, text);
        QFETCH(bool, dark);
        QLineEdit box;
        if (dark) {
            box.setPalette(testing::DarkPalette());
        }
        box.resize(270, 19);
        auto *meter = new WidthMeter(box, QString());
        box.setText(start);
        box.setCursorPosition(cursor);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        typing.simulate(&box);
        QCOMPARE(box.text(), text);
        QCOMPARE(box.cursorPosition(), cursor + int(text.size() - start.size()));
        QTEST(meter->text(), "reading");
        QVERIFY(box.textMargins().right() >= meter->width());

        const QImage shown = box.grab().toImage();
        const testing::Ink ink = testing::InkIn(shown, meter->geometry().adjusted(0, 3, 0, -3),
                                                box.palette().color(QPalette::Base));
        QTEST(ink.red, "red");
        if (!meter->text().isEmpty()) {
            QVERIFY2(ink.contrast >= 4.5, qPrintable(QString::number(ink.contrast)));
        }
    }

    // A figure is drawn from glyphs looked up once rather than laid out at each key: it must look
    // exactly as its text laid out and drawn whole in the meter's place, in the meter's ink.
    void aFigureLooksAsItsTextDrawnWhole() {
        for (const QString &typed :
             {QStringLiteral("Hello world"), QStringLiteral("i"), QString(17, QLatin1Char('W')),
              QString(16, QLatin1Char('m')) + QLatin1Char('a')}) {
            QLineEdit box(typed);
            box.resize(270, 19);
            auto *meter = new WidthMeter(box, QString());
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            const QRect place = meter->geometry();
            const QImage drawn = box.grab().toImage();
            meter->hide();
            QImage whole = box.grab().toImage();
            {
                QPainter painter(&whole);
                painter.setFont(meter->font());
                painter.setPen(
                    testing::MostDistinct(drawn, place, box.palette().color(QPalette::Base)));
                painter.drawText(place.marginsRemoved(meter->contentsMargins()),
                                 int(meter->alignment()), meter->text());
            }
            // The ink is found in the drawing, so edges may differ by a shade; a glyph out of place
            // or a wrong one differs by far more.
            const int difference = testing::LargestDifference(drawn.copy(place), whole.copy(place));
            QVERIFY2(difference <= 8, qPrintable(typed + ": " + QString::number(difference)));
        }
    }

    // The contrast arithmetic, against ratios that are known: black on white, a colour on itself,
    // and a grey that the guidelines' own examples put just past 4.5 on white.
    void contrastMatchesKnownRatios() {
        const std::initializer_list<std::tuple<QColor, QColor, double>> known = {
            {Qt::black, Qt::white, 21.0},
            {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
            {QColor(200, 0, 0), QColor(200, 0, 0), 1.0},
        };
        for (const auto &[one, other, ratio] : known) {
            QCOMPARE(qRound(ContrastRatio(one, other) * 100), qRound(ratio * 100));
            QCOMPARE(qRound(testing::WcagContrast(one, other) * 100), qRound(ratio * 100));
        }
        // A colour made legible is as legible as it says, by the guidelines' own reckoning.
        for (const QColor &background : {QColor(Qt::white), QColor(0x2a, 0x2a, 0x2a)}) {
            QVERIFY(testing::WcagContrast(Legible(QColor(200, 0, 0), background, 7), background) >=
                    7);
        }
    }

    // The meter stays at the right end of its box when the box changes size.
    void followsItsBoxsSize() {
        QLineEdit box(QStringLiteral("Hello world"));
        box.resize(270, 19);
        auto *meter = new WidthMeter(box, QString());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.resize(400, 19);
        QTRY_VERIFY(qAbs(meter->geometry().right() - box.width()) < 8);
        QVERIFY(box.textMargins().right() >= meter->width());
    }

    void typingOverASelectionKeepsTheFocus() {
        QLineEdit box(QStringLiteral("Hello world"));
        auto *meter = new WidthMeter(box, QString());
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

    // The box's description says whether the text fits, ahead of the box's hint, and changes
    // only as the text crosses a line, not at each key; the meter's own description gives the
    // whole reading at every key.
    void theReadingChangesTheBoxsDescriptionOnlyAtALine() {
        QLineEdit box;
        auto *meter = new WidthMeter(box, QStringLiteral("The hint."));
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        testing::AccessibleEvents announced;
        QStringList heard;
        QStringList readings;
        for (const QString &text :
             {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("ab."),
              QString(17, QLatin1Char('W')), QStringLiteral("ab"), QString()}) {
            announced.Clear();
            box.setText(text);
            if (announced.Contains(QAccessible::DescriptionChanged, &box)) {
                heard << QAccessible::queryAccessibleInterface(&box)->text(
                    QAccessible::Description);
            }
            readings << meter->accessibleDescription();
        }
        QCOMPARE(heard,
                 QStringList({"Fits. The hint.", "Holds a character the shells lack. The hint.",
                              "Too wide. The hint.", "Fits. The hint.", "The hint."}));
        QCOMPARE(readings.mid(0, 5),
                 QStringList({"4 of 100 width units.", "8 of 100 width units.",
                              "Holds a character the shells lack.",
                              "102 of 100 width units: too wide.", "8 of 100 width units."}));
    }
};

} // namespace tavrelpd

QTEST_MAIN(tavrelpd::WidthMeterTest)
#include "test_width_meter.moc"
