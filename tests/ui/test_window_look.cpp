#include "contrast.h"
#include "frm_tavrelpd.h"
#include "help_tables.h"

#include "window_test.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace tavrelpd {

// The pixels where a caption's letters are: those that change when the caption goes.
QRect InkOf(QWidget &widget) {
    const QImage with = widget.grab().toImage();
    const QString caption = widget.property("text").toString();
    widget.setProperty("text", QString());
    const QImage without = widget.grab().toImage();
    widget.setProperty("text", caption);
    QRect ink;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// How far the most distinct pixel of the widget stands out from the colour behind it.
double StrongestContrast(QWidget &widget, const QColor &background) {
    const QImage image = widget.grab().toImage();
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            strongest = std::max(strongest, ContrastRatio(image.pixelColor(x, y), background));
        }
    }
    return strongest;
}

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
        window.Help().EnterDataView(window.State().txtData);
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
                const QRect ink = InkOf(*button);
                QVERIFY2(QRect(2, 2, button->width() - 4, button->height() - 4).contains(ink),
                         qPrintable(button->text()));
            }
            for (QLabel *label : top->findChildren<QLabel *>()) {
                if (label->text().isEmpty() || !label->isVisible()) {
                    continue;
                }
                const QRect ink = InkOf(*label);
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
            roomy.setFont(caption->font());
            roomy.resize(caption->size() * 3);
            // Letters placed half a pixel apart may smooth into one more column or row.
            const QSize drawn = InkOf(*caption).size();
            const QSize plain = InkOf(roomy).size();
            QVERIFY2(qAbs(drawn.width() - plain.width()) <= 1 &&
                         qAbs(drawn.height() - plain.height()) <= 1,
                     name);
        }
    }

    // On a dark desktop the title, the credits and the logo read as well as on a light one.
    void picturesAndLabelsReadOnADarkDesktop_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void picturesAndLabelsReadOnADarkDesktop() {
        QFETCH(bool, dark);
        if (dark) {
            QApplication::setPalette(testing::DarkPalette());
        }
        open();
        const QColor background = fixture_.Window().palette().color(QPalette::Window);
        for (const char *name :
             {"imgPD", "lblCredit1", "lblCredit2", "lblCredit3", "lblCredit4", "picZovlogo"}) {
            QWidget *shown = testing::Find<QWidget>(fixture_.Window(), name);
            const double contrast =
                StrongestContrast(*shown, QString::fromLatin1(name) == "picZovlogo"
                                              ? testing::Find<QLabel>(fixture_.Window(), name)
                                                    ->pixmap()
                                                    .toImage()
                                                    .pixelColor(2, 2)
                                              : background);
            QVERIFY2(contrast >= kLegibleContrast,
                     qPrintable(QStringLiteral("%1: %2").arg(name).arg(contrast)));
        }
    }
};

} // namespace tavrelpd

QTEST_MAIN(tavrelpd::WindowLookTest)
#include "test_window_look.moc"
