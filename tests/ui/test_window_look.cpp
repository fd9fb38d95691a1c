#include "frm_tavrelpd.h"
#include "help_tables.h"

#include "pixels.h"
#include "window_test.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace tavrelpd {

// What the user sees of both windows: where each control is, captions whole at any desktop font,
// and pictures and labels that read on a dark desktop.
class WindowLookTest : public QObject {
    Q_OBJECT

private:
    testing::WindowFixture fixture_;

    // Both windows up, the help window on its readme, so that its toggle offers the longer
    // caption, and in its data view, so that its size label shows too.
    frmTavrelPD &open() {
        frmTavrelPD &window = fixture_.Open();
        window.Help().ShowHelp();
        window.Help().ToggleHelp();
        window.Help().EnterDataView(fixture_.Run().DataText());
        if (!QTest::qWaitForWindowExposed(&window.Help())) {
            qWarning("the help window was not shown");
        }
        return window;
    }

    QWidget *windowNamed(const QString &name) {
        return name == QStringLiteral("frmHelp") ? static_cast<QWidget *>(&fixture_.Window().Help())
                                                 : &fixture_.Window();
    }

private slots:
    void init() { fixture_.SetUp(); }
    void cleanup() { fixture_.TearDown(); }

    // Each control where its twips put it, at 15 twips to the pixel.
    void everyControlIsWhereItsTwipsSay_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("twips");
        const std::initializer_list<std::tuple<const char *, const char *, QRect>> table = {
            {"frmTavrelPD", "picZovlogo", {3000, 120, 1980, 1020}},
            {"frmTavrelPD", "bttnExit", {960, 1680, 1155, 375}},
            {"frmTavrelPD", "bttnApply", {3840, 1680, 1155, 375}},
            {"frmTavrelPD", "bttnHelp", {2400, 1680, 1155, 375}},
            {"frmTavrelPD", "txtNewDscrptn", {960, 1290, 4035, 285}},
            {"frmTavrelPD", "imgTI86", {120, 1320, 540, 525}},
            {"frmTavrelPD", "imgPD", {0, 780, 2820, 495}},
            {"frmTavrelPD", "lblCredit1", {120, 120, 1335, 255}},
            {"frmTavrelPD", "lblCredit2", {120, 300, 255, 255}},
            {"frmTavrelPD", "lblCredit3", {360, 350, 735, 255}},
            {"frmTavrelPD", "lblCredit4", {120, 600, 1815, 255}},
            {"frmHelp", "bttnToggleHelp", {120, 40, 1095, 375}},
            {"frmHelp", "txtFilesize", {2520, 90, 1575, 285}},
            {"frmHelp", "bttnExitHelp", {4200, 40, 1095, 375}},
            {"frmHelp", "txtHelpText", {0, 480, 5400, 1610}},
            {"frmHelp", "lblSizeIndic", {1320, 120, 975, 255}},
            {"frmTavrelPD", "", {0, 0, 5070, 2115}},
            {"frmHelp", "", {0, 0, 5415, 2085}},
        };
        for (const auto &[window, control, twips] : table) {
            QTest::addRow("%s %s", window, control) << window << control << twips;
        }
    }

    void everyControlIsWhereItsTwipsSay() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QRect, twips);
        open();
        const auto pixels = [](int value) { return qRound(value / 15.0); };
        const QRect expected(pixels(twips.x()), pixels(twips.y()), pixels(twips.width()),
                             pixels(twips.height()));
        QWidget *top = windowNamed(window);
        if (control.isEmpty()) {
            QCOMPARE(top->size(), expected.size());
        } else {
            QCOMPARE(testing::Find<QWidget>(*top, qPrintable(control))->geometry(), expected);
        }
    }

    // The windows keep their sizes at any desktop font, so a caption that would not fit gets a
    // smaller font rather than losing letters at its edges.
    void noCaptionIsCutOff_data() {
        QTest::addColumn<qreal>("points");
        for (const qreal points : {9.0, 10.0, 11.0, 12.0}) {
            QTest::addRow("%g pt", points) << points;
        }
    }

    void noCaptionIsCutOff() {
        QFETCH(qreal, points);
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        QApplication::setFont(font);
        open();
        for (QWidget *top : {static_cast<QWidget *>(&fixture_.Window()),
                             static_cast<QWidget *>(&fixture_.Window().Help())}) {
            for (QPushButton *button : top->findChildren<QPushButton *>()) {
                const QRect ink = testing::CaptionInk(*button);
                QVERIFY2(QRect(2, 2, button->width() - 4, button->height() - 4).contains(ink),
                         qPrintable(button->text()));
            }
            for (QLabel *label : top->findChildren<QLabel *>()) {
                if (label->text().isEmpty() || !label->isVisible()) {
                    continue;
                }
                const QRect ink = testing::CaptionInk(*label);
                QVERIFY2(!ink.isEmpty() && ink.right() < label->width() - 1 && ink.top() > 0 &&
                             ink.bottom() < label->height() - 1,
                         qPrintable(label->text()));
            }
        }
    }

    // At the usual desktop font every caption fits as it is, and keeps it: its letters are as
    // large as the same caption's with room to spare.
    void captionsThatFitKeepTheirFont() {
        QFont font = QApplication::font();
        font.setPointSizeF(9);
        QApplication::setFont(font);
        open();
        for (const char *name :
             {"lblCredit1", "lblCredit3", "lblCredit4", "bttnExit", "bttnHelp", "bttnApply"}) {
            QWidget *caption = testing::Find<QWidget>(fixture_.Window(), name);
            QLabel roomy(caption->property("text").toString());
            roomy.setBuddy(caption); // so that a mnemonic shows as the button shows it
            roomy.setFont(caption->font());
            roomy.resize(caption->size() * 3);
            // Letters placed half a pixel apart may smooth into one more column or row.
            const QSize drawn = testing::CaptionInk(*caption).size();
            const QSize plain = testing::CaptionInk(roomy).size();
            QVERIFY2(qAbs(drawn.width() - plain.width()) <= 1 &&
                         qAbs(drawn.height() - plain.height()) <= 1,
                     name);
        }
    }

    // On a dark desktop the title, the credits, the logo and the width meter read as well as on
    // a light one, also when the desktop turns dark while the window is open.
    void everythingReadsOnADarkDesktop_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("turnsDarkWhileOpen");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("turns dark while open") << true << true;
    }

    void everythingReadsOnADarkDesktop() {
        QFETCH(bool, dark);
        QFETCH(bool, turnsDarkWhileOpen);
        if (dark && !turnsDarkWhileOpen) {
            QApplication::setPalette(testing::DarkPalette());
        }
        frmTavrelPD &window = fixture_.Open();
        if (turnsDarkWhileOpen) {
            QApplication::setPalette(testing::DarkPalette());
        }
        QTRY_COMPARE(window.palette().color(QPalette::Window).lightness() < 128, dark);
        const QColor background = window.palette().color(QPalette::Window);
        for (const char *name : {"imgPD", "lblCredit1", "lblCredit2", "lblCredit3", "lblCredit4"}) {
            const double contrast =
                testing::InkOfWidget(*testing::Find<QWidget>(window, name), background).contrast;
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(name).arg(contrast)));
        }
        // The logo has a light backing of its own, and is judged against it.
        auto *logo = fixture_.In<QLabel>("picZovlogo");
        QVERIFY(testing::InkOfWidget(*logo, logo->pixmap().toImage().pixelColor(2, 2)).contrast >=
                4.5);
        // The meter's reading, over the limit, in red that reads on the box.
        fixture_.Box()->setText(QString(17, u'm'));
        auto *meter = fixture_.In<QLabel>("lblWidthMeter");
        const testing::Ink reading =
            testing::InkIn(fixture_.Box()->grab().toImage(), meter->geometry(),
                           fixture_.Box()->palette().color(QPalette::Base));
        QVERIFY(reading.red);
        QVERIFY2(reading.contrast >= 4.5, qPrintable(QString::number(reading.contrast)));
    }
};

} // namespace tavrelpd

QTEST_MAIN(tavrelpd::WindowLookTest)
#include "test_window_look.moc"
