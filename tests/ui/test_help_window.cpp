/*
 * Drives a help window through clicks, a key press and direct calls, and checks its caption, text,
 * toggle label and size field. The window and the page texts it shows, held in Module1, are set up
 * afresh before each test. From there the tests move between three views: the quick help, the
 * readme, and a data view laid over either page. Which of them comes back after Done, the close
 * box, Escape or the toggle is what most of the checks are about.
 */
#include "frm_help.h"
#include "help_tables.h"

#include "window_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace tavrelpd {

class HelpWindowTest : public QObject {
    Q_OBJECT

private:
    const std::string kReadme = "About this program\r\nSecond line\r\n";
    // The quick help as it stands in the table: eight lines, with no line end after the last. The
    // text shown at start-up has one more "\r\n", so comparing with or without it tells the
    // start-up text from a page loaded by the toggle.
    const std::string kQuickHelpLessLineEnd =
        "1. Run Tavrel (If it isn't running already.)\r\n2. Browse for a picture\r\n"
        "3. Switch to Tavrel Program Description\r\n"
        "4. Type a description for the picture program\r\n5. Switch to Tavrel\r\n"
        "6. Click the Convert button  \r\n7. Repeat as necessary\r\n"
        "8. Send the assembled program(s) to your TI-86";

    std::unique_ptr<frmHelp> help_;

    // Looks the control up by its object name at each call, since init() replaces the window and a
    // stored pointer would dangle in the next test.
    template <typename T> T *control(const char *name) { return testing::Find<T>(*help_, name); }
    HelpTextBox *text() { return control<HelpTextBox>("txtHelpText"); }
    QPushButton *toggle() { return control<QPushButton>("bttnToggleHelp"); }
    QLineEdit *size() { return control<QLineEdit>("txtFilesize"); }
    QLabel *sizeLabel() { return control<QLabel>("lblSizeIndic"); }
    void clickToggle() { QTest::mouseClick(toggle(), Qt::LeftButton); }
    void clickDone() { QTest::mouseClick(control<QPushButton>("bttnExitHelp"), Qt::LeftButton); }

    // As the main window does on a double-click of its logo.
    void enterDataView(std::string_view data) { help_->EnterDataView(SharedText(data)); }

    void expectReadmePage() {
        QCOMPARE(text()->text(), kReadme);
        // The toggle names the page it leads to, not the page on show.
        QCOMPARE(toggle()->text(), QStringLiteral("Quick Help"));
        QCOMPARE(help_->windowTitle(), QStringLiteral("Tavrel Program Description Readme"));
    }
    void expectQuickHelpPage() {
        QCOMPARE(text()->text(), kQuickHelpLessLineEnd);
        QCOMPARE(toggle()->text(), QStringLiteral("Readme"));
        QCOMPARE(help_->windowTitle(), QStringLiteral("Tavrel Program Description Quick Help"));
    }

private slots:
    // QtTest runs this before each test function. Module1 is reached through static calls, so its
    // state would carry over from one test to the next without the reset. The readme is assigned
    // last, after InitHelpTables(), so that the tests see this text.
    void init() {
        Module1::Reset();
        help_ = std::make_unique<frmHelp>();
        InitHelpTables();
        Module1::strHelpTexts(kReadmePage) = kReadme;
    }

    void cleanup() { help_.reset(); }

    void startsHiddenAndDisabledOnTheQuickHelp() {
        QVERIFY(!help_->isVisible());
        QVERIFY(!help_->isEnabled());
        QCOMPARE(help_->windowTitle(), QStringLiteral("Tavrel Program Description Quick Help"));
        QCOMPARE(text()->text(), kQuickHelpLessLineEnd + "\r\n");
        QCOMPARE(Module1::strHelpTexts(kQuickHelpPage), kQuickHelpLessLineEnd);
        help_->ShowHelp();
        QVERIFY(help_->isVisible());
        QVERIFY(help_->isEnabled());
        QCOMPARE(help_->size(), QSize(361, 139));
        // The text holds the focus, so that Space does not switch the page at once.
        QVERIFY(QTest::qWaitForWindowActive(help_.get()));
        QTRY_VERIFY(text()->hasFocus());
    }

    // All eight lines of the quick help show at once, each on one line of the box, whatever face
    // stands in for MS Sans Serif.
    void quickHelpShowsAllItsLines() {
        help_->ShowHelp();
        QVERIFY(QTest::qWaitForWindowExposed(help_.get()));
        // Block numbers start at zero, so 7 is the eighth line.
        QTextCursor last(text()->document()->findBlockByNumber(7));
        last.movePosition(QTextCursor::EndOfBlock);
        QVERIFY2(text()->cursorRect(last).bottom() <= text()->viewport()->height(),
                 qPrintable(QStringLiteral("the eighth line ends at %1 of %2")
                                .arg(text()->cursorRect(last).bottom())
                                .arg(text()->viewport()->height())));
        int lines = 0;
        for (QTextBlock block = text()->document()->begin(); block.isValid();
             block = block.next()) {
            lines += block.layout()->lineCount();
        }
        // A line that wrapped would have a line count of 2 and push the sum above 9.
        QCOMPARE(lines, 9); // eight, and the empty one after the last line end
    }

    // The box shows line ends as breaks and each byte as its Latin-1 character.
    void showsLineEndsAsBreaksAndBytesAsLatin1() {
        // Eight "\r\n" pairs part the text into nine blocks; each pair is one break, not two.
        QCOMPARE(text()->document()->blockCount(), 9);
        QVERIFY(!text()->toPlainText().contains(QLatin1Char('\r')));
        // Set before the click, because the toggle is what brings the readme entry into the box.
        Module1::strHelpTexts(kReadmePage) = "caf\xE9 \x80\xFF";
        help_->ShowHelp();
        clickToggle();
        // Byte 0x80 must come out as U+0080, where Windows-1252 would give the euro sign.
        QCOMPARE(text()->toPlainText(), QStringLiteral(u"caf\u00E9 \u0080\u00FF"));
        QCOMPARE(text()->text(), std::string("caf\xE9 \x80\xFF"));
    }

    void togglesBetweenReadmeAndQuickHelp() {
        help_->ShowHelp();
        clickToggle();
        expectReadmePage();
        clickToggle();
        expectQuickHelpPage();
    }

    void keepsAlternatingAcrossTheCountersWrap() {
        help_->ShowHelp();
        // An even number of clicks ends on the page it began with: click 100 gives the quick help,
        // 101 the readme and 102 the quick help again.
        for (int click = 1; click <= 100; ++click) {
            clickToggle();
        }
        expectQuickHelpPage();
        clickToggle();
        expectReadmePage();
        clickToggle();
        expectQuickHelpPage();
    }

    void showsTheSizeAsLengthPlusTwo() {
        Module1::strHelpTexts(kReadmePage) = "0123456789";
        help_->ShowHelp();
        clickToggle();
        // Ten characters plus 2 give 12.
        QCOMPARE(size()->text(), QStringLiteral(" 12 Kb"));
    }

    void doneAfterTheDataViewRestoresThePage() {
        help_->ShowHelp();
        clickToggle();
        enterDataView("data text\r\n");
        QCOMPARE(help_->windowTitle(),
                 QStringLiteral("Tavrel Program Description: Viewing txtData"));
        QCOMPARE(text()->text(), std::string("data text"));
        // The data view counts the data itself, without the 2 added for a page: nine characters
        // and "\r\n" make 11, though the box leaves that line end out.
        QCOMPARE(size()->text(), QStringLiteral(" 11 Kb"));
        QCOMPARE(toggle()->text(), QStringLiteral("Quick Help"));
        QVERIFY(size()->isVisible());
        QVERIFY(sizeLabel()->isVisible());

        // Done hides and disables the window and leaves the data view; the next ShowHelp() must
        // then find the readme, with the size field and its label hidden again.
        clickDone();
        QVERIFY(!help_->isVisible());
        QVERIFY(!help_->isEnabled());
        QVERIFY(!help_->InDataView());
        help_->ShowHelp();
        expectReadmePage();
        QVERIFY(!size()->isVisible());
        QVERIFY(!sizeLabel()->isVisible());
    }

    void toggleEndsTheDataViewWithoutRestore() {
        help_->ShowHelp();
        enterDataView("data text\r\n");
        clickToggle();
        QVERIFY(!help_->InDataView());
        expectReadmePage();
        QVERIFY(size()->isVisible());
        // The readme has 18 + 2 + 11 + 2 = 33 characters, so the field reads " 35 Kb".
        QCOMPARE(size()->text(), QStringLiteral(" %1 Kb").arg(kReadme.size() + 2));

        // The toggle has already ended the data view, so Done must not bring back the quick help
        // that was showing before it.
        clickDone();
        help_->ShowHelp();
        expectReadmePage();
    }

    void secondDoubleClickSavesTheDataViewItself() {
        help_->ShowHelp();
        enterDataView("first\r\n");
        // Entering again saves what is on show, here the first data view, in place of the quick
        // help. Done therefore goes back to "first", caption included.
        enterDataView("second\r\n");
        clickDone();
        help_->ShowHelp();
        QCOMPARE(help_->windowTitle(),
                 QStringLiteral("Tavrel Program Description: Viewing txtData"));
        QCOMPARE(text()->text(), std::string("first"));
    }

    void dataViewOfShortTexts() {
        help_->ShowHelp();
        // The size is the length of the data text exactly as written, line end and all.
        for (const auto &[data, shownSize] :
             {std::pair{"", " 0 Kb"}, std::pair{"x", " 1 Kb"}, std::pair{"\n", " 1 Kb"},
              std::pair{"x\n", " 2 Kb"}, std::pair{"x\r\n", " 3 Kb"}}) {
            // Each pass enters the view on top of the previous one, so the size has to follow the
            // new data every time.
            enterDataView(data);
            QCOMPARE(size()->text(), QString::fromLatin1(shownSize));
        }
    }

    void closeBoxActsAsDone() {
        help_->ShowHelp();
        clickToggle();
        enterDataView("data\r\n");
        // close() returns false because the window refuses the close event, yet it hides and
        // disables itself as Done does.
        QVERIFY(!help_->close());
        QVERIFY(!help_->isVisible());
        QVERIFY(!help_->isEnabled());
        help_->ShowHelp();
        expectReadmePage();
        // Restoring the page must also keep the toggle in step: from the readme, the next click
        // leads to the quick help.
        clickToggle();
        expectQuickHelpPage();
    }

    void escapeActsAsDone() {
        help_->ShowHelp();
        clickToggle();
        enterDataView("data\r\n");
        QVERIFY(QTest::qWaitForWindowActive(help_.get()));
        // The key goes to the text box, which has to let Escape take effect on the window instead
        // of keeping it.
        QTest::keyClick(text(), Qt::Key_Escape);
        QVERIFY(!help_->isVisible());
        help_->ShowHelp();
        expectReadmePage();
    }

    void withoutAReadmeShowsTheQuickHelpOnly() {
        help_->DisableToggle();
        help_->ShowHelp();
        // The click must change nothing. The "\r\n" still at the end shows that the start-up text
        // was never replaced, as a page loaded by the toggle would lack it.
        clickToggle();
        QCOMPARE(text()->text(), kQuickHelpLessLineEnd + "\r\n");
        QCOMPARE(help_->windowTitle(), QStringLiteral("Tavrel Program Description Quick Help"));
    }
};

} // namespace tavrelpd

// Supplies main() with a QApplication and runs the private slots as tests. The .moc include has to
// follow because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tavrelpd::HelpWindowTest)
#include "test_help_window.moc"
