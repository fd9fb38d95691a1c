#include "frm_tavrelpd.h"
#include "help_tables.h"
#include "picture_box.h"

#include "pictures.h"
#include "tavrelpd/data_files.h"

#include "accessible_events.h"
#include "window_test.h"

#include <QAccessible>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace tavrelpd {

using testing::kReadmeText;
using testing::kStartUpData;
using testing::kTemplate;
using testing::ReadBytes;
using testing::ScratchDirectory;
using testing::WriteBytes;

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScratchDirectory> scratch_;
    std::unique_ptr<frmTavrelPD> window_;
    bool restoreFails_ = false;

    // As the program ends its run: the data file goes back, and the window may go unless that
    // failed.
    bool EndRun() {
        return !restoreFails_ &&
               !std::holds_alternative<WriteFailed>(RestoreDataFile(window_->State()));
    }

    void open() {
        window_ = std::make_unique<frmTavrelPD>([this] { return EndRun(); });
        window_->show();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    template <typename T> T *control(QWidget *window, const char *name) {
        return testing::Find<T>(*window, name);
    }
    QLineEdit *box() { return control<QLineEdit>(window_.get(), "txtNewDscrptn"); }
    QPushButton *apply() { return control<QPushButton>(window_.get(), "bttnApply"); }
    QPushButton *toggle() { return control<QPushButton>(&window_->Help(), "bttnToggleHelp"); }

    void applyText(const QString &text) {
        box()->setText(text);
        QTest::mouseClick(apply(), Qt::LeftButton);
    }
    void doubleClickLogo() {
        QTest::mouseDClick(control<PictureBox>(window_.get(), "picZovlogo"), Qt::LeftButton);
    }

private slots:
    void init() {
        scratch_ = std::make_unique<ScratchDirectory>();
        testing::WriteProgramFolder();
        Module1::Reset();
        restoreFails_ = false;
    }

    void cleanup() {
        window_.reset();
        scratch_.reset();
    }

    void opensWithTheDescriptionBoxFocused() {
        open();
        QCOMPARE(window_->windowTitle(), QStringLiteral("Tavrel Program Description"));
        QCOMPARE(window_->size(), QSize(338, 141));
        QCOMPARE(box()->text(), QStringLiteral("Enter your program description here"));
        QTRY_VERIFY(box()->hasFocus());
        QCOMPARE(Module1::strHelpTexts(kReadmePage), kReadmeText);
    }

    void showsItsPictures() {
        open();
        const QPixmap logo = control<PictureBox>(window_.get(), "picZovlogo")->pixmap();
        QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(128, 64));
        QVERIFY(logo.toImage().allGray());
        // The picture inside a sunken border of two pixels.
        QCOMPARE(control<PictureBox>(window_.get(), "picZovlogo")->size(), QSize(132, 68));
        QVERIFY(!control<QLabel>(window_.get(), "imgTI86")->pixmap().isNull());
        QVERIFY(!control<QLabel>(window_.get(), "imgPD")->pixmap().isNull());
        QVERIFY(!window_->windowIcon().isNull());
        QVERIFY(!window_->Help().windowIcon().isNull());
    }

    // On a screen scaled by two the pictures come with twice the pixels, not blown up.
    void picturesHaveThePixelsOfTheScale() {
        for (const qreal scale : {1.0, 2.0}) {
            const QPixmap title = Picture(QStringLiteral("title"), scale);
            QCOMPARE(title.deviceIndependentSize().toSize(), QSize(188, 33));
            QCOMPARE(title.size(), QSize(188, 33) * scale);
        }
    }

    void applyWithoutEditingSelectsTheExcess() {
        open();
        QTest::mouseClick(apply(), Qt::LeftButton);
        QCOMPARE(window_->windowTitle(), QStringLiteral("Error - Description too long"));
        QCOMPARE(box()->selectedText(), QStringLiteral("on here"));
        QTRY_VERIFY(box()->hasFocus());
        QCOMPARE(ReadBytes("tavrel.dat"), kStartUpData);
    }

    // The box has no length limit of its own, not even a 16-bit one.
    void longDescriptionIsMeasuredWhole() {
        open();
        applyText(QString(40000, u'a'));
        QCOMPARE(box()->text().size(), 40000);
        QCOMPARE(window_->windowTitle(), QStringLiteral("Error - Description too long"));
        QCOMPARE(box()->selectionStart(), 25);
        QCOMPARE(box()->selectedText().size(), 39975);
    }

    void missingFileIsReported_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("applyEnabled");
        QTest::addColumn<bool>("toggleEnabled");
        QTest::newRow("data file") << "tavrel.dat" << false << true;
        QTest::newRow("template") << "TavrelPD.dat" << false << true;
        QTest::newRow("readme") << "TavrelPD.txt" << true << false;
    }

    void missingFileIsReported() {
        QFETCH(QString, file);
        std::filesystem::remove(file.toStdString());
        open();
        QCOMPARE(box()->text(), "'" + file + "' is missing.");
        // Started from a menu, the user learns where the program looked.
        QVERIFY(box()->toolTip().contains(QDir::currentPath()));
        QVERIFY(QAccessible::queryAccessibleInterface(box())
                    ->text(QAccessible::Description)
                    .contains(QDir::currentPath()));
        QTEST(apply()->isEnabled(), "applyEnabled");
        window_->Help().ShowHelp();
        QTEST(toggle()->isEnabled(), "toggleEnabled");
        QCOMPARE(Module1::strHelpTexts(kReadmePage), std::string());
    }

    void invalidCharacterThenACorrectedApply() {
        open();
        applyText(QStringLiteral("a.b"));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Error - Invalid character"));
        QCOMPARE(box()->selectedText(), QStringLiteral("."));
        QTRY_VERIFY(box()->hasFocus());

        box()->setText(QStringLiteral("ab"));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Error - Invalid character"));
        QTest::mouseClick(apply(), Qt::LeftButton);
        QCOMPARE(window_->windowTitle(), QStringLiteral("Tavrel Program Description"));
        QCOMPARE(ReadBytes("tavrel.dat"), "; settings\r\ndescription=ab\r\n");
    }

    // Whatever the box holds, the selection covers the whole first character without a width.
    void invalidCharacterSelectionCoversTheCharacter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::newRow("accented letter")
            << QStringLiteral(u"caf\u00E9 ok") << QStringLiteral(u"\u00E9");
        // A letter beyond Latin-1 is never narrowed to some other byte that might have a width.
        QTest::newRow("letter beyond Latin-1")
            << QStringLiteral(u"ab\u0141c") << QStringLiteral(u"\u0141");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("\t");
        QTest::newRow("emoji") << QStringLiteral(u"ab\U0001F600c.")
                               << QStringLiteral(u"\U0001F600");
        QTest::newRow("after an emoji")
            << QStringLiteral(u"\U0001F600") + "x" << QStringLiteral(u"\U0001F600");
    }

    void invalidCharacterSelectionCoversTheCharacter() {
        QFETCH(QString, text);
        open();
        applyText(text);
        QCOMPARE(window_->windowTitle(), QStringLiteral("Error - Invalid character"));
        QTEST(box()->selectedText(), "selected");
    }

    void badTemplateIsReportedInTheBox() {
        WriteBytes("TavrelPD.dat", "no marker\r\n");
        open();
        applyText(QStringLiteral("Hello"));
        QCOMPARE(box()->text(), QStringLiteral("Bad 'TavrelPD.dat' file."));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Tavrel Program Description"));
        QCOMPARE(ReadBytes("tavrel.dat"), kStartUpData);
    }

    void failedWriteIsReportedInTheCaption() {
        open();
        std::filesystem::remove("tavrel.dat");
        std::filesystem::create_directory("tavrel.dat");
        applyText(QStringLiteral("Hello"));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Error - Cannot write 'tavrel.dat'"));
        QCOMPARE(box()->text(), QStringLiteral("Hello"));

        std::filesystem::remove("tavrel.dat");
        QTest::mouseClick(apply(), Qt::LeftButton);
        QCOMPARE(window_->windowTitle(), QStringLiteral("Tavrel Program Description"));
        QCOMPARE(ReadBytes("tavrel.dat"), "; settings\r\ndescription=Hello\r\n");
    }

    // The data file goes back at the end only after an Apply wrote it, and only while it holds
    // what that Apply wrote: the converter's own later save is the user's newer choice.
    void exitRestoresOnlyAfterAnApply_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("converterSaves");
        QTest::addColumn<QByteArray>("atExit");
        const QByteArray converters("saved by the converter");
        const QByteArray startUp = QByteArray::fromStdString(kStartUpData);
        QTest::newRow("no apply") << QString() << true << converters;
        QTest::newRow("rejected apply") << QStringLiteral("a.b") << true << converters;
        QTest::newRow("apply") << QStringLiteral("Hello") << false << startUp;
        QTest::newRow("empty apply") << QStringLiteral("") << false << startUp;
        QTest::newRow("apply, then the converter saves")
            << QStringLiteral("Hello") << true << converters;
    }

    void exitRestoresOnlyAfterAnApply() {
        QFETCH(QString, description);
        QFETCH(bool, converterSaves);
        open();
        if (!description.isNull()) {
            applyText(description);
        }
        if (converterSaves) {
            WriteBytes("tavrel.dat", "saved by the converter");
        }
        QTest::mouseClick(control<QPushButton>(window_.get(), "bttnExit"), Qt::LeftButton);
        QVERIFY(!window_->isVisible());
        QTEST(QByteArray::fromStdString(ReadBytes("tavrel.dat")), "atExit");
    }

    // Ending the run would lose the start-up content, so the window stays and says why.
    void exitThatCannotRestoreKeepsTheWindow() {
        open();
        applyText(QStringLiteral("Hello"));
        restoreFails_ = true;
        QTest::mouseClick(control<QPushButton>(window_.get(), "bttnExit"), Qt::LeftButton);
        QVERIFY(window_->isVisible());
        QCOMPARE(window_->windowTitle(), QStringLiteral("Error - Cannot write 'tavrel.dat'"));

        restoreFails_ = false;
        QTest::mouseClick(control<QPushButton>(window_.get(), "bttnExit"), Qt::LeftButton);
        QVERIFY(!window_->isVisible());
        QCOMPARE(ReadBytes("tavrel.dat"), kStartUpData);
    }

    void closeBoxRestoresAsExitDoes() {
        open();
        applyText(QStringLiteral("Hello"));
        window_->Help().ShowHelp();
        window_->close();
        QCOMPARE(ReadBytes("tavrel.dat"), kStartUpData);
    }

    void applyRefreshesAnOpenDataView() {
        open();
        window_->Help().ShowHelp();
        doubleClickLogo();
        const auto *text = control<HelpTextBox>(&window_->Help(), "txtHelpText");
        QCOMPARE(text->text(), std::string("; settings\r\ndescription=start-up"));

        applyText(QStringLiteral("Hello world"));
        QCOMPARE(text->text(), std::string("; settings\r\ndescription=Hello world"));
        QCOMPARE(control<QLineEdit>(&window_->Help(), "txtFilesize")->text(),
                 QStringLiteral(" %1 Kb").arg(kTemplate.size() - 16 + 11));
    }

    // Keyboard and screen-reader users open the data view as a double-click does: Enter or
    // Space on the focused logo, or the logo's press action.
    void logoOpensTheDataViewWithoutAMouse_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter") << QStringLiteral("Enter");
        QTest::newRow("Space") << QStringLiteral("Space");
        QTest::newRow("press action") << QStringLiteral("press action");
    }

    void logoOpensTheDataViewWithoutAMouse() {
        QFETCH(QString, how);
        open();
        window_->Help().ShowHelp();
        auto *logo = control<PictureBox>(window_.get(), "picZovlogo");
        if (how == QStringLiteral("press action")) {
            QAccessibleActionInterface *actions =
                QAccessible::queryAccessibleInterface(logo)->actionInterface();
            QVERIFY(actions != nullptr);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            actions->doAction(QAccessibleActionInterface::pressAction());
        } else {
            window_->activateWindow();
            logo->setFocus();
            QTest::keyClick(logo, how == QStringLiteral("Enter") ? Qt::Key_Return : Qt::Key_Space);
        }
        QCOMPARE(window_->Help().windowTitle(),
                 QStringLiteral("Tavrel Program Description: Viewing txtData"));
        QCOMPARE(control<HelpTextBox>(&window_->Help(), "txtHelpText")->text(),
                 std::string("; settings\r\ndescription=start-up"));
    }

    // A screen reader hears the caption turn to an error and back.
    void captionChangesAreAnnounced() {
        open();
        testing::AccessibleEvents announced;
        for (const auto &[description, caption] : {std::pair{"a.b", "Error - Invalid character"},
                                                   std::pair{"ab", "Tavrel Program Description"}}) {
            announced.Clear();
            applyText(QString::fromLatin1(description));
            QCOMPARE(window_->windowTitle(), QString::fromLatin1(caption));
            QVERIFY(announced.Contains(QAccessible::NameChanged, window_.get()));
            QCOMPARE(QAccessible::queryAccessibleInterface(window_.get())->text(QAccessible::Name),
                     QString::fromLatin1(caption));
        }
    }

    void doubleClickWhileHelpIsHiddenDoesNothing() {
        open();
        doubleClickLogo();
        QVERIFY(!window_->Help().InDataView());
        window_->Help().ShowHelp();
        QCOMPARE(window_->Help().windowTitle(),
                 QStringLiteral("Tavrel Program Description Quick Help"));
    }

    void enterInTheBoxApplies() {
        open();
        box()->setText(QStringLiteral("Hello"));
        QTest::keyClick(box(), Qt::Key_Return);
        QTRY_COMPARE(ReadBytes("tavrel.dat"), std::string("; settings\r\ndescription=Hello\r\n"));
    }

    void keysDoWhatTheirButtonsDo_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("helpShown");
        QTest::addColumn<bool>("windowShown");
        QTest::newRow("F1 opens the help") << QKeySequence(Qt::Key_F1) << true << true;
        QTest::newRow("Ctrl+Q exits") << QKeySequence(Qt::CTRL | Qt::Key_Q) << false << false;
    }

    void keysDoWhatTheirButtonsDo() {
        QFETCH(QKeySequence, keys);
        open();
        applyText(QStringLiteral("Hello"));
        QTest::keySequence(window_.get(), keys);
        QTEST(window_->Help().isVisible(), "helpShown");
        QTEST(window_->isVisible(), "windowShown");
        QFETCH(bool, windowShown);
        QCOMPARE(ReadBytes("tavrel.dat"),
                 windowShown ? "; settings\r\ndescription=Hello\r\n" : kStartUpData);
    }

    void tabVisitsTheControlsInOrder() {
        open();
        QTRY_VERIFY(box()->hasFocus());
        for (const char *name :
             {"bttnHelp", "bttnApply", "bttnExit", "picZovlogo", "txtNewDscrptn"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
        }
    }

    void everyControlHasAnAccessibleName() {
        open();
        for (QWidget *window :
             {static_cast<QWidget *>(window_.get()), static_cast<QWidget *>(&window_->Help())}) {
            for (QWidget *widget : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
                QVERIFY(accessible != nullptr);
                QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                         qPrintable(widget->objectName()));
            }
        }
        QAccessibleInterface *meter =
            QAccessible::queryAccessibleInterface(control<QLabel>(window_.get(), "lblWidthMeter"));
        QCOMPARE(meter->text(QAccessible::Name), QStringLiteral("Description width"));
    }
};

} // namespace tavrelpd

QTEST_MAIN(tavrelpd::MainWindowTest)
#include "test_main_window.moc"
