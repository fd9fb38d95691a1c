#include "folder_drop.h"
#include "frm_tavrelpd.h"
#include "help_tables.h"
#include "picture_box.h"
#include "shell_preview.h"
#include "width_meter.h"

#include "pictures.h"
#include "tavrelpd/data_files.h"

#include "end_of_run.h"

#include "accessible_events.h"
#include "pixels.h"
#include "window_test.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace tavrelpd {

using testing::kReadmeText;
using testing::kStartUpData;
using testing::kTemplate;
using testing::ReadBytes;
using testing::WriteBytes;

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    testing::WindowFixture fixture_;
    std::unique_ptr<EndOfRun> endOfRun_;
    RunPlace place_;

    // The window with the program's own end of the run behind its close: the data file goes
    // back, or its start-up content to a recovery file in the scratch folder.
    frmTavrelPD &OpenWithItsEnd() {
        place_ = RunPlace{fixture_.Scratch().path().string(),
                          {{(fixture_.Scratch().path() / "state").string(), true}}};
        frmTavrelPD &window = fixture_.Open([this] { return endOfRun_->UserEnds(); });
        AppState &state = fixture_.Run().State();
        endOfRun_ = std::make_unique<EndOfRun>(state.writes, state.witness, place_);
        return window;
    }

    frmTavrelPD &window() { return fixture_.Window(); }
    QLineEdit *box() { return fixture_.Box(); }
    QPushButton *apply() { return fixture_.ApplyButton(); }
    QPushButton *toggle() { return testing::Find<QPushButton>(window().Help(), "bttnToggleHelp"); }
    void applyText(const QString &text) { fixture_.ApplyText(text); }
    void doubleClickLogo() {
        QTest::mouseDClick(fixture_.In<PictureBox>("picZovlogo"), Qt::LeftButton);
    }

private slots:
    void init() { fixture_.SetUp(); }

    void cleanup() {
        fixture_.TearDown();
        endOfRun_.reset();
    }

    void opensWithTheDescriptionBoxFocused() {
        fixture_.Open();
        QCOMPARE(window().windowTitle(), QStringLiteral("Tavrel Program Description"));
        QCOMPARE(window().size(), QSize(338, 141));
        QCOMPARE(box()->text(), QStringLiteral("Enter your program description here"));
        QTRY_VERIFY(box()->hasFocus());
        QCOMPARE(Module1::strHelpTexts(kReadmePage), kReadmeText);
    }

    void showsItsPictures() {
        fixture_.Open();
        const QPixmap logo = fixture_.In<PictureBox>("picZovlogo")->pixmap();
        QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(128, 64));
        QVERIFY(logo.toImage().allGray());
        // The picture inside a sunken border of two pixels.
        QCOMPARE(fixture_.In<PictureBox>("picZovlogo")->size(), QSize(132, 68));
        QVERIFY(!fixture_.In<QLabel>("imgTI86")->pixmap().isNull());
        QVERIFY(!fixture_.In<QLabel>("imgPD")->pixmap().isNull());
        // The icon the program gives its windows, at every size a desktop shows beside one.
        const QList<QSize> sizes = ProgramIcon().availableSizes();
        for (const int size : {16, 24, 32, 48, 64, 128}) {
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        }
        // The smallest are drawn on whole pixels, in the drawing's own few colours: none smooths
        // into the muddy greys of a picture scaled down.
        for (const int size : {16, 32}) {
            const QImage icon = ProgramIcon().pixmap(QSize(size, size)).toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    colours.insert(qAlpha(icon.pixel(x, y)) == 0 ? 0 : icon.pixel(x, y));
                }
            }
            QVERIFY2(colours.size() <= 6, qPrintable(QString::number(colours.size())));
        }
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
        fixture_.Open();
        QTest::mouseClick(apply(), Qt::LeftButton);
        QCOMPARE(window().windowTitle(), QStringLiteral("Error - Description too long"));
        QCOMPARE(box()->selectedText(), QStringLiteral("on here"));
        QTRY_VERIFY(box()->hasFocus());
        QCOMPARE(ReadBytes("tavrel.dat"), kStartUpData);
    }

    // The box has no length limit of its own, not even a 16-bit one.
    void longDescriptionIsMeasuredWhole() {
        fixture_.Open();
        applyText(QString(40000, u'a'));
        QCOMPARE(box()->text().size(), 40000);
        QCOMPARE(window().windowTitle(), QStringLiteral("Error - Description too long"));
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
        fixture_.Open();
        QCOMPARE(box()->text(), "'" + file + "' is missing.");
        // Started from a menu, the user learns where the program looked.
        QVERIFY(box()->toolTip().contains(QDir::currentPath()));
        QVERIFY(QAccessible::queryAccessibleInterface(box())
                    ->text(QAccessible::Description)
                    .contains(QDir::currentPath()));
        QTEST(apply()->isEnabled(), "applyEnabled");
        window().Help().ShowHelp();
        QTEST(toggle()->isEnabled(), "toggleEnabled");
        QCOMPARE(Module1::strHelpTexts(kReadmePage), std::string());
    }

    void invalidCharacterThenACorrectedApply() {
        fixture_.Open();
        applyText(QStringLiteral("a.b"));
        QCOMPARE(window().windowTitle(), QStringLiteral("Error - Invalid character"));
        QCOMPARE(box()->selectedText(), QStringLiteral("."));
        QTRY_VERIFY(box()->hasFocus());

        box()->setText(QStringLiteral("ab"));
        QCOMPARE(window().windowTitle(), QStringLiteral("Error - Invalid character"));
        QTest::mouseClick(apply(), Qt::LeftButton);
        QCOMPARE(window().windowTitle(), QStringLiteral("Tavrel Program Description"));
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
        fixture_.Open();
        applyText(text);
        QCOMPARE(window().windowTitle(), QStringLiteral("Error - Invalid character"));
        QTEST(box()->selectedText(), "selected");
    }

    // In a description longer than the box, the refused character near its start, or the start
    // of what does not fit, is selected where it can be seen whole, not scrolled to a sliver at
    // the box's left edge: the selection's colour spans a character's width.
    void selectionIsScrolledIntoView_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("refused near the start")
            << QStringLiteral("Wé") + QString(80, QLatin1Char('W'));
        QTest::newRow("refused in the middle")
            << QString(40, QLatin1Char('W')) + QStringLiteral("é") + QString(40, QLatin1Char('W'));
    }

    void selectionIsScrolledIntoView() {
        QFETCH(QString, text);
        fixture_.Open();
        box()->setText(text);
        box()->end(false);
        applyText(text);
        QCOMPARE(box()->selectedText(), QStringLiteral("é"));
        const QImage shown = box()->grab().toImage();
        const QRgb highlight = box()->palette().color(QPalette::Highlight).rgb();
        int columns = 0;
        for (int x = 0; x < shown.width(); ++x) {
            for (int y = 0; y < shown.height(); ++y) {
                if (shown.pixel(x, y) == highlight) {
                    ++columns;
                    break;
                }
            }
        }
        QVERIFY2(columns >= box()->fontMetrics().horizontalAdvance(QStringLiteral("é")) - 1,
                 qPrintable(QString::number(columns)));
    }

    // A selected text longer than the box shows its start: the sample text in a large font, and
    // a long description after its write.
    void aWholeSelectionShowsItsStart_data() {
        QTest::addColumn<QString>("applied");
        QTest::newRow("the sample text") << QString();
        QTest::newRow("a long description written") << QString(16, u'm');
    }

    void aWholeSelectionShowsItsStart() {
        QFETCH(QString, applied);
        const QFont usual = QApplication::font();
        QFont large = usual;
        large.setPointSizeF(usual.pointSizeF() * 1.6);
        QApplication::setFont(large);
        fixture_.Open();
        if (!applied.isEmpty()) {
            applyText(applied);
        }
        QApplication::setFont(usual);
        QCOMPARE(box()->selectedText(), box()->text());
        QVERIFY(box()->fontMetrics().horizontalAdvance(box()->text()) > box()->width());
        // The box as shown, and as it shows the same selection from its start.
        const QImage shown = box()->grab().toImage();
        const int length = static_cast<int>(box()->text().size());
        box()->setSelection(length, -length);
        QCOMPARE(box()->grab().toImage(), shown);
    }

    // A template without its marker: the message takes the typing's place as an edit, selected,
    // so that typing replaces it and Ctrl+Z brings the typing back; the tool tip says why.
    void badTemplateIsReportedInTheBox() {
        WriteBytes("TavrelPD.dat", "no marker\r\n");
        fixture_.Open();
        applyText(QStringLiteral("Hello"));
        QCOMPARE(box()->text(), QStringLiteral("Bad 'TavrelPD.dat' file."));
        QCOMPARE(box()->selectedText(), box()->text());
        QCOMPARE(window().windowTitle(), QStringLiteral("Tavrel Program Description"));
        QCOMPARE(ReadBytes("tavrel.dat"), kStartUpData);
        QVERIFY2(box()->toolTip().contains(QStringLiteral("?\?//TavrelPD//?\?")),
                 qPrintable(box()->toolTip()));
        QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box()->text(), QStringLiteral("Hello"));
    }

    // Each outcome says in a word or two what happened, where the reading is; its whole reason,
    // the system's own words included, is in the box's tool tip and its description for screen
    // readers until the next edit.
    void outcomeTellsWhatHappenedAndWhy_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("unwritable");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("reason");
        QTest::newRow("too long") << QString(60, QLatin1Char('m')) << false << "too long"
                                  << "wider than 100 units";
        QTest::newRow("invalid") << QStringLiteral("Caf\u00e9") << false
                                 << QStringLiteral("invalid '\u00e9'")
                                 << QStringLiteral("'\u00e9', the selected character");
        QTest::newRow("cannot write") << "Hello" << true << "cannot write"
                                      << "it is not a regular file";
        QTest::newRow("applied") << "Hello" << false << "applied"
                                 << "carries the description";
        QTest::newRow("put back") << "" << false << "put back"
                                  << "start-up content again";
    }

    void outcomeTellsWhatHappenedAndWhy() {
        QFETCH(QString, description);
        QFETCH(bool, unwritable);
        QFETCH(QString, reason);
        fixture_.Open();
        if (unwritable) {
            std::filesystem::remove("tavrel.dat");
            std::filesystem::create_directory("tavrel.dat");
        }
        applyText(description);
        QTEST(fixture_.In<QLabel>("lblWidthMeter")->text(), "shown");
        // A failure in the error colour, anything else not.
        QWidget *meter = fixture_.In<QLabel>("lblWidthMeter");
        const QImage drawn = box()->grab().toImage();
        QCOMPARE(
            testing::InkIn(drawn, meter->geometry(), box()->palette().color(QPalette::Base)).red,
            !reason.contains(QStringLiteral("start-up content again")) &&
                !reason.contains(QStringLiteral("carries the description")));
        // The whole outcome has room: nothing of it is cut off at the meter's left edge (inside
        // the box's frame).
        constexpr int kFrame = 3;
        const QRect leftEdge(meter->x(), meter->y() + kFrame, 1, meter->height() - 2 * kFrame);
        QCOMPARE(testing::InkIn(drawn, leftEdge, box()->palette().color(QPalette::Base)).contrast,
                 1.0);
        const auto inTip = [this, &reason] {
            return box()->toolTip().contains(reason.toHtmlEscaped());
        };
        const auto described = [this, &reason] {
            return QAccessible::queryAccessibleInterface(box())
                ->text(QAccessible::Description)
                .contains(reason);
        };
        QVERIFY2(inTip() && described(), qPrintable(box()->toolTip()));
        QTest::keyClick(box(), Qt::Key_End);
        QTest::keyClicks(box(), QStringLiteral("s"));
        QVERIFY2(!inTip(), qPrintable(box()->toolTip()));
        QVERIFY(!described());
    }

    void failedWriteIsReportedInTheCaption() {
        fixture_.Open();
        std::filesystem::remove("tavrel.dat");
        std::filesystem::create_directory("tavrel.dat");
        applyText(QStringLiteral("Hello"));
        QCOMPARE(window().windowTitle(), QStringLiteral("Error - Cannot write 'tavrel.dat'"));
        QCOMPARE(box()->text(), QStringLiteral("Hello"));

        std::filesystem::remove("tavrel.dat");
        QTest::mouseClick(apply(), Qt::LeftButton);
        QCOMPARE(window().windowTitle(), QStringLiteral("Tavrel Program Description"));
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
        OpenWithItsEnd();
        if (!description.isNull()) {
            applyText(description);
        }
        if (converterSaves) {
            WriteBytes("tavrel.dat", "saved by the converter");
        }
        QTest::mouseClick(fixture_.ExitButton(), Qt::LeftButton);
        QVERIFY(!window().isVisible());
        QTEST(QByteArray::fromStdString(ReadBytes("tavrel.dat")), "atExit");
    }

    // Ending the run would lose the start-up content, so the window stays and says why; the
    // second Exit saves the start-up content in a recovery file and ends.
    void exitThatCannotRestoreKeepsTheWindow() {
        OpenWithItsEnd();
        applyText(QStringLiteral("Hello"));
        std::filesystem::remove("tavrel.dat");
        std::filesystem::create_directory("tavrel.dat");
        QTest::mouseClick(fixture_.ExitButton(), Qt::LeftButton);
        QVERIFY(window().isVisible());
        QCOMPARE(window().windowTitle(), QStringLiteral("Error - Cannot write 'tavrel.dat'"));

        QTest::mouseClick(fixture_.ExitButton(), Qt::LeftButton);
        QVERIFY(!window().isVisible());
        const QStringList saved =
            QDir(QString::fromStdString(place_.recovery.front().folder)).entryList(QDir::Files);
        QCOMPARE(saved.size(), 2); // the content, and the folder it belongs to
        QCOMPARE(ReadBytes(place_.recovery.front().folder + "/" + saved.first().toStdString()),
                 kStartUpData);
    }

    void closeBoxRestoresAsExitDoes() {
        OpenWithItsEnd();
        applyText(QStringLiteral("Hello"));
        window().Help().ShowHelp();
        window().close();
        QCOMPARE(ReadBytes("tavrel.dat"), kStartUpData);
    }

    void applyRefreshesAnOpenDataView() {
        fixture_.Open();
        window().Help().ShowHelp();
        doubleClickLogo();
        const auto *text = testing::Find<HelpTextBox>(window().Help(), "txtHelpText");
        QCOMPARE(text->text(), std::string("; settings\r\ndescription=start-up"));

        applyText(QStringLiteral("Hello world"));
        QCOMPARE(text->text(), std::string("; settings\r\ndescription=Hello world"));
        QCOMPARE(testing::Find<QLineEdit>(window().Help(), "txtFilesize")->text(),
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
        fixture_.Open();
        window().Help().ShowHelp();
        auto *logo = fixture_.In<PictureBox>("picZovlogo");
        if (how == QStringLiteral("press action")) {
            QAccessibleActionInterface *actions =
                QAccessible::queryAccessibleInterface(logo)->actionInterface();
            QVERIFY(actions != nullptr);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            actions->doAction(QAccessibleActionInterface::pressAction());
        } else {
            window().activateWindow();
            logo->setFocus();
            QTest::keyClick(logo, how == QStringLiteral("Enter") ? Qt::Key_Return : Qt::Key_Space);
        }
        QCOMPARE(window().Help().windowTitle(),
                 QStringLiteral("Tavrel Program Description: Viewing txtData"));
        QCOMPARE(testing::Find<HelpTextBox>(window().Help(), "txtHelpText")->text(),
                 std::string("; settings\r\ndescription=start-up"));
    }

    // A screen reader hears the caption turn to an error and back.
    void captionChangesAreAnnounced() {
        fixture_.Open();
        testing::AccessibleEvents announced;
        for (const auto &[description, caption] : {std::pair{"a.b", "Error - Invalid character"},
                                                   std::pair{"ab", "Tavrel Program Description"}}) {
            announced.Clear();
            applyText(QString::fromLatin1(description));
            QCOMPARE(window().windowTitle(), QString::fromLatin1(caption));
            QVERIFY(announced.Contains(QAccessible::NameChanged, &window()));
            QCOMPARE(QAccessible::queryAccessibleInterface(&window())->text(QAccessible::Name),
                     QString::fromLatin1(caption));
        }
    }

    void doubleClickWhileHelpIsHiddenDoesNothing() {
        fixture_.Open();
        doubleClickLogo();
        QVERIFY(!window().Help().InDataView());
        window().Help().ShowHelp();
        QCOMPARE(window().Help().windowTitle(),
                 QStringLiteral("Tavrel Program Description Quick Help"));
    }

    void enterInTheBoxApplies() {
        fixture_.Open();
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
        QTest::newRow("Alt+H opens the help") << QKeySequence(Qt::ALT | Qt::Key_H) << true << true;
        QTest::newRow("Alt+X exits") << QKeySequence(Qt::ALT | Qt::Key_X) << false << false;
    }

    void keysDoWhatTheirButtonsDo() {
        QFETCH(QKeySequence, keys);
        OpenWithItsEnd();
        applyText(QStringLiteral("Hello"));
        QTest::keySequence(&window(), keys);
        QFETCH(bool, helpShown);
        QFETCH(bool, windowShown);
        // A mnemonic clicks its button as a click is shown, a moment later.
        QTRY_COMPARE(window().Help().isVisible(), helpShown);
        QTRY_COMPARE(window().isVisible(), windowShown);
        QCOMPARE(ReadBytes("tavrel.dat"),
                 windowShown ? "; settings\r\ndescription=Hello\r\n" : kStartUpData);
    }

    // The box opens with its sample text selected, so that the first keystroke replaces it.
    void firstKeystrokeReplacesTheSampleText() {
        fixture_.Open();
        QTRY_VERIFY(box()->hasFocus());
        QTest::keyClick(box(), Qt::Key_X);
        QCOMPARE(box()->text(), QStringLiteral("x"));
    }

    // Every Apply shows what it came to where the eye is, in the meter's place, for a few seconds,
    // and a screen reader hears it through the focused control's description.
    void everyApplyShowsItsOutcome_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<QString>("heard");
        QTest::newRow("applied with Enter in the box") << "Hello" << false << "Applied";
        QTest::newRow("applied with the button") << "Hello" << true << "Applied";
        QTest::newRow("rejected") << "a.b" << true << "Not applied";
    }

    void everyApplyShowsItsOutcome() {
        QFETCH(QString, description);
        QFETCH(bool, byButton);
        fixture_.Open();
        box()->setText(description);
        QWidget *meter = fixture_.In<QLabel>("lblWidthMeter");
        const auto meterPixels = [this, meter] {
            return box()->grab().toImage().copy(meter->geometry());
        };
        // As a write leaves the box: focused, the description selected.
        box()->setFocus();
        box()->selectAll();
        QTRY_VERIFY(box()->hasFocus());
        const QImage before = meterPixels();
        QWidget *control = byButton ? static_cast<QWidget *>(apply()) : box();
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        QTest::keyClick(control, Qt::Key_Return);

        QFETCH(QString, heard);
        const auto told = [this, &heard] {
            return QAccessible::queryAccessibleInterface(box())
                ->text(QAccessible::Description)
                .startsWith(heard);
        };
        QTRY_VERIFY(told());
        QVERIFY(meterPixels() != before);
        if (description == QStringLiteral("Hello")) {
            QTRY_COMPARE_WITH_TIMEOUT(meterPixels(), before, WidthMeter::kOutcomeShownMs + 2000);
        }
    }

    // While the box holds the program's own message, the meter reads nothing but offers another
    // folder, and Apply takes no message for a description; the first keystroke replaces it.
    void ownMessageIsNoDescription() {
        std::filesystem::remove("TavrelPD.txt");
        fixture_.Open();
        QCOMPARE(box()->text(), QStringLiteral("'TavrelPD.txt' is missing."));
        auto *meter = fixture_.In<QLabel>("lblWidthMeter");
        QVERIFY2(meter->text().contains(QStringLiteral("Ctrl+O")), qPrintable(meter->text()));
        // Offered as a link is: underlined, one unbroken line of ink under most of the words.
        const QImage drawn = box()->grab().toImage().copy(meter->geometry().adjusted(0, 2, 0, -2));
        const QRgb paper = box()->palette().color(QPalette::Base).rgb();
        int longest = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0, run = 0; x < drawn.width(); ++x) {
                run = drawn.pixel(x, y) != paper ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        QVERIFY2(longest > meter->fontMetrics().horizontalAdvance(meter->text()) / 2,
                 qPrintable(QString::number(longest)));
        QTest::mouseClick(apply(), Qt::LeftButton);
        QCOMPARE(window().windowTitle(), QStringLiteral("Tavrel Program Description"));
        QCOMPARE(ReadBytes("tavrel.dat"), kStartUpData);
        QCOMPARE(box()->selectedText(), box()->text());
        QTest::keyClicks(box(), QStringLiteral("Hi"));
        QCOMPARE(meter->text(), QStringLiteral("6/100"));
    }

    // A folder dropped on the window, or on its box, is taken as the folder to work in, not as
    // text for the box.
    void droppedFolderIsChosen() {
        fixture_.Open();
        QSignalSpy chosen(&window(), &frmTavrelPD::folderChosen);
        const QString folder = QString::fromStdString(fixture_.Scratch().path().string());
        for (QWidget *target : {static_cast<QWidget *>(&window()), static_cast<QWidget *>(box())}) {
            QMimeData dragged;
            dragged.setUrls({QUrl::fromLocalFile(folder)});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton,
                            Qt::NoModifier);
            QCoreApplication::sendEvent(target, &drop);
            QCOMPARE(chosen.count(), target == &window() ? 0 : 1); // once the drop has returned
            QTRY_COMPARE(chosen.count(), target == &window() ? 1 : 2);
        }
        QCOMPARE(chosen.first().first().toString(), folder);
        QCOMPARE(box()->text(), QStringLiteral("Enter your program description here"));
    }

    // What a drop names: a folder, the folder of one of Tavrel's files, the first of several
    // folders that holds Tavrel's data file; nothing else, and a drop of nothing else is refused
    // with a word.
    void dropNamesTavrelsFolder() {
        fixture_.Open();
        const std::filesystem::path root = fixture_.Scratch().path();
        std::filesystem::create_directory(root / "empty");
        std::filesystem::create_directory(root / "other");
        WriteBytes(root / "notes.txt", "notes\n");
        const auto named = [&root](std::initializer_list<const char *> names) {
            QMimeData dragged;
            QList<QUrl> urls;
            for (const char *name : names) {
                urls << QUrl::fromLocalFile(QString::fromStdString((root / name).string()));
            }
            dragged.setUrls(urls);
            return FolderDrop::FolderOf(&dragged);
        };
        const QString tavrel = QString::fromStdString(root.string());
        QCOMPARE(named({"."}), QString::fromStdString((root / ".").string()));
        QCOMPARE(named({"tavrel.dat"}), tavrel);
        QCOMPARE(named({"TavrelPD.dat"}), tavrel);
        QCOMPARE(named({"notes.txt"}), QString());
        QCOMPARE(named({"empty", "tavrel.dat", "other"}), tavrel);
        QCOMPARE(named({"empty", "other"}), QString());

        QSignalSpy chosen(&window(), &frmTavrelPD::folderChosen);
        QMimeData dragged;
        dragged.setUrls({QUrl::fromLocalFile(QString::fromStdString((root / "empty").string())),
                         QUrl::fromLocalFile(QString::fromStdString((root / "other").string()))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(box(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box(), &drop);
        QTRY_VERIFY2(box()->toolTip().contains(QStringLiteral("none of the 2 dropped")),
                     qPrintable(box()->toolTip()));
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(box()->text(), QStringLiteral("Enter your program description here"));
    }

    // After a bad template, the tool tip says how a mended one is read; the box's menu reads
    // Tavrel's files again as a new run in the same folder does.
    void boxMenuReadsTavrelsFilesAgain() {
        WriteBytes("TavrelPD.dat", "no marker\r\n");
        fixture_.Open();
        applyText(QStringLiteral("Hello"));
        QVERIFY2(box()->toolTip().contains(QStringLiteral("Read Tavrel's Files Again")),
                 qPrintable(box()->toolTip()));
        QSignalSpy chosen(&window(), &frmTavrelPD::folderChosen);
        QTimer::singleShot(0, [] {
            QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (QAction *again = menu != nullptr
                                     ? menu->findChild<QAction *>(QStringLiteral("actReadAgain"))
                                     : nullptr) {
                again->trigger();
            }
            if (menu != nullptr) {
                menu->close();
            }
        });
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               box()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(box(), &menu);
        QTRY_COMPARE(chosen.count(), 1);
        QCOMPARE(QFileInfo(chosen.first().first().toString()).canonicalFilePath(),
                 QFileInfo(QDir::currentPath()).canonicalFilePath());
    }

    // The box's menu offers another folder, and the chooser it opens reports the folder chosen.
    void boxMenuChoosesAFolder_data() {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false; // leaves the run as it was
    }

    void boxMenuChoosesAFolder() {
        QFETCH(bool, accepted);
        fixture_.Open();
        QSignalSpy chosen(&window(), &frmTavrelPD::folderChosen);
        const QString folder = QString::fromStdString(fixture_.Scratch().path().string());
        bool answered = false;
        QTimer::singleShot(0, [&folder, &answered, accepted] {
            QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QAction *choose = menu != nullptr
                                  ? menu->findChild<QAction *>(QStringLiteral("actChooseFolder"))
                                  : nullptr;
            if (choose == nullptr) {
                return;
            }
            QTimer::singleShot(0, [&folder, &answered, accepted] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                if (dialog != nullptr) {
                    dialog->selectFile(folder);
                    QMetaObject::invokeMethod(dialog, accepted ? "accept" : "reject");
                    answered = true;
                }
            });
            choose->trigger();
        });
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               box()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(box(), &menu);
        QTRY_VERIFY(answered);
        QTRY_COMPARE(chosen.count(), accepted ? 1 : 0);
        if (accepted) {
            QCOMPARE(QFileInfo(chosen.first().first().toString()).canonicalFilePath(),
                     QFileInfo(folder).canonicalFilePath());
        }
    }

    // Every button, the logo and the meter say what they do when hovered; each button has a key
    // of Alt that presses it; the box's menu tells the version and the licence.
    void controlsTellWhatTheyDo() {
        fixture_.Open();
        for (const char *name :
             {"bttnApply", "bttnExit", "bttnHelp", "picZovlogo", "lblWidthMeter"}) {
            QVERIFY2(!fixture_.In<QWidget>(name)->toolTip().isEmpty(), name);
        }
        box()->setText(QStringLiteral("Hello"));
        QTRY_VERIFY(box()->hasFocus());
        QTest::keySequence(&window(), QKeySequence(Qt::ALT | Qt::Key_A));
        QTRY_COMPARE(ReadBytes("tavrel.dat"), "; settings\r\ndescription=Hello\r\n");

        QString told;
        QTimer::singleShot(0, [&told] {
            QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QAction *about =
                menu != nullptr ? menu->findChild<QAction *>(QStringLiteral("actAbout")) : nullptr;
            if (about == nullptr) {
                return;
            }
            QTimer::singleShot(0, [&told] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    told = box->text();
                    box->accept();
                }
            });
            about->trigger();
        });
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               box()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(box(), &menu);
        QTRY_VERIFY(!told.isEmpty());
        QVERIFY2(told.contains(QCoreApplication::applicationVersion()) &&
                     told.contains(QStringLiteral("MIT")),
                 qPrintable(told));
    }

    // Near the screen's edge the preview still shows whole, above the window where there is no
    // room below, and over none of the window's controls.
    void previewAtTheScreensEdgeShowsWhole() {
        fixture_.Open();
        const QRect screen = window().screen()->availableGeometry();
        window().move(screen.right() - window().width() / 2, screen.bottom() - window().height());
        QTRY_VERIFY(window().frameGeometry().bottom() >= screen.bottom() - 1);
        QTest::keySequence(&window(), QKeySequence(Qt::CTRL | Qt::Key_P));
        auto *preview = window().findChild<ShellPreview *>(QStringLiteral("wndShellPreview"));
        QVERIFY(preview != nullptr && preview->isVisible());
        QVERIFY2(screen.contains(preview->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(preview->x())
                                .arg(preview->y())
                                .arg(preview->width())
                                .arg(preview->height())));
        for (QWidget *control : window().findChildren<QPushButton *>()) {
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            QVERIFY2(!at.intersects(preview->frameGeometry()), qPrintable(control->objectName()));
        }
    }

    // Ctrl+Q ends the run from the help window too, and Enter presses a focused button as Space
    // does.
    void keysWorkWhereverTheFocusIs() {
        OpenWithItsEnd();
        apply()->setFocus();
        box()->setText(QStringLiteral("Hello"));
        QTest::keyClick(apply(), Qt::Key_Return);
        QTRY_COMPARE(ReadBytes("tavrel.dat"), std::string("; settings\r\ndescription=Hello\r\n"));

        window().Help().ShowHelp();
        QVERIFY(QTest::qWaitForWindowActive(&window().Help()));
        QTest::keySequence(&window().Help(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QVERIFY(!window().isVisible());
        QCOMPARE(ReadBytes("tavrel.dat"), kStartUpData);
    }

    // Opened by keyboard from the main window, the data view comes to the front, active.
    void dataViewOpenedByKeyboardIsInFront() {
        fixture_.Open();
        window().Help().ShowHelp();
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        auto *logo = fixture_.In<PictureBox>("picZovlogo");
        logo->setFocus();
        QTest::keyClick(logo, Qt::Key_Return);
        QTRY_COMPARE(QApplication::activeWindow(), &window().Help());
        QCOMPARE(window().Help().windowTitle(),
                 QStringLiteral("Tavrel Program Description: Viewing txtData"));
    }

    // A screen reader meets both windows as frames, named by their captions.
    void bothWindowsAreFramesToAScreenReader() {
        fixture_.Open();
        window().Help().ShowHelp();
        for (QWidget *shown :
             {static_cast<QWidget *>(&window()), static_cast<QWidget *>(&window().Help())}) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(shown);
            QCOMPARE(accessible->role(), QAccessible::Window);
            QCOMPARE(accessible->text(QAccessible::Name), shown->windowTitle());
        }
    }

    // The calculator preview opens from the meter or Ctrl+P without taking the focus: typing goes
    // on into the box and the preview follows it, its words too; Escape,
    // a second click, or leaving the window closes it.
    void previewFollowsTheTypingWithoutTheFocus() {
        fixture_.Open();
        box()->setText(QStringLiteral("Hello world"));
        QTRY_VERIFY(box()->hasFocus());
        QTest::keySequence(&window(), QKeySequence(Qt::CTRL | Qt::Key_P));
        auto *preview = window().findChild<ShellPreview *>(QStringLiteral("wndShellPreview"));
        QVERIFY(preview != nullptr && preview->isVisible());
        const auto heard = [preview] {
            return QAccessible::queryAccessibleInterface(preview)->text(QAccessible::Description);
        };
        QVERIFY2(heard().contains(QStringLiteral("fits, 40 of 100 units")), qPrintable(heard()));
        // Below the window, covering none of its controls, in line with the box; the box keeps
        // the focus.
        QCOMPARE(preview->pos(), QPoint(box()->mapToGlobal(QPoint(0, 0)).x(),
                                        window().frameGeometry().bottom() + 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" mmmmmmmmmmmmmmmm"));
        QCOMPARE(box()->text(), QStringLiteral("Hello world mmmmmmmmmmmmmmmm"));
        QVERIFY(box()->hasFocus());
        QVERIFY2(heard().contains(QStringLiteral("37 units past the end")), qPrintable(heard()));

        QTest::keyClick(box(), Qt::Key_Escape);
        QVERIFY(!preview->isVisible());
        QTest::mouseClick(fixture_.In<QLabel>("lblWidthMeter"), Qt::LeftButton);
        QVERIFY(preview->isVisible());
        QTest::mouseClick(fixture_.In<QLabel>("lblWidthMeter"), Qt::LeftButton);
        QVERIFY(!preview->isVisible());
        QTest::keySequence(&window(), QKeySequence(Qt::CTRL | Qt::Key_P));
        window().Help().ShowHelp();
        QTRY_VERIFY(!preview->isVisible());
    }

    // The descriptions applied before come back in the next run: typing their start, or Down,
    // offers them, most recent first and each once, an empty one (which put the file back) never;
    // Down where none starts as the box does offers them all; the box's menu forgets them all.
    void recentDescriptionsComeBackInTheNextRun() {
        fixture_.Open();
        for (const char *applied : {"Sunset over hills", "Sunrise", "", "Sunset over hills"}) {
            applyText(QString::fromLatin1(applied));
        }
        fixture_.Open();
        const auto offered = [this] {
            QCompleter *completer = box()->completer();
            QStringList shown;
            if (completer->popup()->isVisible()) {
                for (int row = 0; row < completer->completionCount(); ++row) {
                    completer->setCurrentRow(row);
                    shown << completer->currentCompletion();
                }
            }
            return shown;
        };
        QTRY_VERIFY(box()->hasFocus());
        QTest::keyClicks(box(), QStringLiteral("sun"));
        QTRY_COMPARE(offered(), QStringList({"Sunset over hills", "Sunrise"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        box()->clear();
        QTest::keyClick(box(), Qt::Key_Down);
        QTRY_COMPARE(offered(), QStringList({"Sunset over hills", "Sunrise"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        box()->setText(QStringLiteral("zzz"));
        QTest::keyClick(box(), Qt::Key_Down);
        QTRY_COMPARE(offered(), QStringList({"Sunset over hills", "Sunrise"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

        QContextMenuEvent opened(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 box()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(box(), &opened);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        menu->findChild<QAction *>(QStringLiteral("actForgetRecent"))->trigger();
        menu->close();
        fixture_.Open();
        QTRY_VERIFY(box()->hasFocus());
        QTest::keyClicks(box(), QStringLiteral("sun"));
        QTest::qWait(100);
        QVERIFY(!box()->completer()->popup()->isVisible());
    }

    // Make It Fit puts what the shells show closest in place of every character they lack, at
    // once, and says what it changed.
    void makeItFitReplacesWhatTheShellsLack_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fitted");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("accents and marks")
            << QStringLiteral(u"Caf\u00E9, cr\u00E8me & co.") << QStringLiteral("Cafe creme co")
            << QStringList{QStringLiteral(u"\u00E9 to e"), QStringLiteral(u"\u00E8 to e"),
                           "',' to a space", "'&' to a space", "'.' to a space"};
        QTest::newRow("letters of their own")
            << QStringLiteral(u"Stra\u00DFe \u00C6r\u00F8 \u0141\u00F3d\u017A")
            << QStringLiteral("Strasse AEro Lodz")
            << QStringList{QStringLiteral(u"\u00DF to ss"), QStringLiteral(u"\u00C6 to AE"),
                           QStringLiteral(u"\u00F8 to o"), QStringLiteral(u"\u0141 to L")};
        QTest::newRow("dash, ligature, superscript")
            << QStringLiteral(u"\u00DCber\u2013\uFB01t x\u00B2") << QStringLiteral("Uber fit x2")
            << QStringList{QStringLiteral(u"\u00DC to U"), QStringLiteral(u"'\u2013' to a space"),
                           QStringLiteral(u"\uFB01 to fi"), QStringLiteral(u"\u00B2 to 2")};
        QTest::newRow("typed spaces run together")
            << QStringLiteral("Two   spaces ") << QStringLiteral("Two spaces ")
            << QStringList{"runs of spaces made one"};
        QTest::newRow("a sign at either end, beyond the 16-bit characters")
            << QStringLiteral(u"\U0001F600Smile \u2600") << QStringLiteral("Smile")
            << QStringList{QStringLiteral(u"'\U0001F600' to a space"),
                           QStringLiteral(u"'\u2600' to a space")};
        QTest::newRow("nothing to change")
            << QStringLiteral("Hello World!") << QStringLiteral("Hello World!") << QStringList();
    }

    void makeItFitReplacesWhatTheShellsLack() {
        QFETCH(QString, typed);
        QFETCH(QString, fitted);
        QFETCH(QStringList, said);
        fixture_.Open();
        QTRY_VERIFY(box()->hasFocus());
        box()->selectAll();
        box()->insert(typed); // as typed: keyClicks takes ASCII only
        QTest::keySequence(&window(), QKeySequence(Qt::CTRL | Qt::Key_M));
        QCOMPARE(box()->text(), fitted);
        const QString told =
            QAccessible::queryAccessibleInterface(box())->text(QAccessible::Description);
        for (const QString &change : said) {
            QVERIFY2(told.contains(change), qPrintable(told));
        }
        // Spaces beside a replaced mark are part of its change, not a run the user typed.
        QCOMPARE(told.contains(QStringLiteral("runs of spaces")),
                 said.contains(QStringLiteral("runs of spaces made one")));
        QCOMPARE(fixture_.In<QLabel>("lblWidthMeter")->text(),
                 said.isEmpty() ? QStringLiteral("nothing to fit") : QStringLiteral("made to fit"));
    }

    // From the box's menu too; one Ctrl+Z brings the typing back, and what is still too wide is
    // left whole for the meter to tell.
    void makeItFitIsOneEditThatCutsNothing() {
        fixture_.Open();
        QTRY_VERIFY(box()->hasFocus());
        const QString wide = QStringLiteral(u"Cr\u00E8me br\u00FBl\u00E9e ") + QString(20, u'm');
        box()->selectAll();
        box()->insert(wide);
        QContextMenuEvent opened(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 box()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(box(), &opened);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        menu->findChild<QAction *>(QStringLiteral("actMakeItFit"))->trigger();
        menu->close();
        QCOMPARE(box()->text(), QStringLiteral("Creme brulee ") + QString(20, u'm'));
        QTest::keySequence(box(), QKeySequence::Undo);
        QCOMPARE(box()->text(), wide);
        QVERIFY(box()->toolTip().contains(QStringLiteral("Ctrl+M")));
    }

    // After a write the description is selected in the box, though Apply was clicked: the next
    // picture's typing replaces it, and Enter again applies the same.
    void theNextDescriptionIsTypedOverTheLast() {
        fixture_.Open();
        applyText(QStringLiteral("Beach"));
        QCOMPARE(box()->selectedText(), QStringLiteral("Beach"));
        QTRY_VERIFY(box()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(ReadBytes("tavrel.dat"), "; settings\r\ndescription=Beach\r\n");
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Dunes"));
        QCOMPARE(box()->text(), QStringLiteral("Dunes"));
    }

    // Down after an Apply of a description that ends in a number puts the next number in the box,
    // in as many digits; Enter in the list applies it.
    void downTakesTheNextNumber_data() {
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("next");
        QTest::newRow("padded") << QStringLiteral("Beach 01") << QStringLiteral("Beach 02");
        QTest::newRow("one more digit") << QStringLiteral("Take 9") << QStringLiteral("Take 10");
        QTest::newRow("carried") << QStringLiteral("Shot 0099") << QStringLiteral("Shot 0100");
        QTest::newRow("only a number") << QStringLiteral("999") << QStringLiteral("1000");
        QTest::newRow("no number at the end")
            << QStringLiteral("Room 2b") << QStringLiteral("Room 2b");
    }

    void downTakesTheNextNumber() {
        QFETCH(QString, applied);
        QFETCH(QString, next);
        fixture_.Open();
        applyText(QStringLiteral("Earlier 5"));
        applyText(applied);
        QTRY_VERIFY(box()->hasFocus());
        QTest::keyClick(box(), Qt::Key_Down);
        QCompleter *completer = box()->completer();
        QTRY_VERIFY(completer->popup()->isVisible());
        QCOMPARE(box()->text(), next);
        // The list holds the keyboard while it is open.
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QVERIFY(!completer->popup()->isVisible());
        QCOMPARE(ReadBytes("tavrel.dat"),
                 "; settings\r\ndescription=" + next.toStdString() + "\r\n");
        QCOMPARE(box()->text(), next);
        QCOMPARE(fixture_.In<QLabel>("lblWidthMeter")->text(), QStringLiteral("applied"));
    }

    // Escape in the list closes it and takes back what it put in the box.
    void escapeTakesBackWhatTheListPut() {
        fixture_.Open();
        applyText(QStringLiteral("Beach 01"));
        QTRY_VERIFY(box()->hasFocus());
        QTest::keyClick(box(), Qt::Key_Down);
        QAbstractItemView *list = box()->completer()->popup();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(box()->text(), QStringLiteral("Beach 02"));
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!list->isVisible());
        QCOMPARE(box()->text(), QStringLiteral("Beach 01"));
        // Typed while the list is open, then a description picked with Down.
        box()->clear();
        QTest::keyClicks(box(), QStringLiteral("Be"));
        QTRY_VERIFY(list->isVisible());
        QTest::keyClicks(list, QStringLiteral("a"));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(box()->text(), QStringLiteral("Beach 02"));
        QTest::keyClick(list, Qt::Key_Escape);
        QCOMPARE(box()->text(), QStringLiteral("Bea"));
    }

    // The list opens below the window, over none of its controls.
    void theRecentListCoversNoControl() {
        fixture_.Open();
        applyText(QStringLiteral("Hello World"));
        applyText(QStringLiteral("Hello Moon"));
        box()->selectAll();
        QTest::keyClicks(box(), QStringLiteral("Hel"));
        QAbstractItemView *list = box()->completer()->popup();
        QTRY_VERIFY(list->isVisible());
        QVERIFY2(list->geometry().top() > window().frameGeometry().bottom(),
                 qPrintable(QStringLiteral("%1 under %2")
                                .arg(list->geometry().top())
                                .arg(window().frameGeometry().bottom())));
        QCOMPARE(list->geometry().left(), box()->mapToGlobal(QPoint(0, 0)).x());
    }

    // What the start says of the last run's end stays in the box's tool tip, once.
    void startsNoteIsInTheTipOnce() {
        fixture_.Open();
        window().NoteEarlierRun(QStringLiteral("the guardian put tavrel.dat back"));
        QCOMPARE(box()->toolTip().count(QStringLiteral("The guardian put tavrel.dat back.")), 1);
    }

    // Twenty descriptions are kept, the oldest going first.
    void recentDescriptionsKeepTwenty() {
        fixture_.Open();
        for (int picture = 1; picture <= 21; ++picture) {
            applyText(QStringLiteral("Picture %1").arg(picture));
        }
        fixture_.Open();
        QTRY_VERIFY(box()->hasFocus());
        box()->clear();
        QTest::keyClick(box(), Qt::Key_Down);
        QCompleter *completer = box()->completer();
        QTRY_VERIFY(completer->popup()->isVisible());
        // The next number first, then the twenty kept.
        QCOMPARE(completer->completionCount(), 21);
        completer->setCurrentRow(0);
        QCOMPARE(completer->currentCompletion(), QStringLiteral("Picture 22"));
        completer->setCurrentRow(20);
        QCOMPARE(completer->currentCompletion(), QStringLiteral("Picture 2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }

    // Once an Apply has written the file, another program opening it shows in the meter's place,
    // with the time; the program's own opens of it, at the next Apply and at the end, do not.
    void anotherProgramsReadOfTheFileIsShown_data() {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("shown");
        QTest::newRow("another program reads it") << "read" << true;
        QTest::newRow("the next Apply") << "apply" << false;
        QTest::newRow("the program's own end") << "end" << false;
    }

    void anotherProgramsReadOfTheFileIsShown() {
        QFETCH(QString, after);
        OpenWithItsEnd();
        applyText(QStringLiteral("Hello"));
        auto *meter = fixture_.In<QLabel>("lblWidthMeter");
        const auto readAt = [] {
            return QStringLiteral("read at ") +
                   QTime::currentTime().toString(QStringLiteral("HH:mm"));
        };
        const QString before = readAt();
        if (after == QStringLiteral("read")) {
            QProcess reader;
            reader.start(QStringLiteral("cat"), {QStringLiteral("tavrel.dat")});
            QVERIFY(reader.waitForFinished());
        } else if (after == QStringLiteral("apply")) {
            applyText(QStringLiteral("World"));
        } else {
            QTest::mouseClick(fixture_.ExitButton(), Qt::LeftButton);
            QVERIFY(!window().isVisible());
        }
        QFETCH(bool, shown);
        if (shown) {
            QTRY_VERIFY(meter->text() == before || meter->text() == readAt());
            QVERIFY(QAccessible::queryAccessibleInterface(box())
                        ->text(QAccessible::Description)
                        .contains(meter->text()));
        } else {
            QTest::qWait(200);
            QVERIFY2(!meter->text().startsWith(QStringLiteral("read at")),
                     qPrintable(meter->text()));
        }
    }

    void tabVisitsTheControlsInOrder() {
        fixture_.Open();
        QTRY_VERIFY(box()->hasFocus());
        for (const char *name :
             {"bttnHelp", "bttnApply", "bttnExit", "picZovlogo", "txtNewDscrptn"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
        }
    }

    void everyControlHasAnAccessibleName() {
        fixture_.Open();
        for (QWidget *window :
             {static_cast<QWidget *>(&window()), static_cast<QWidget *>(&window().Help())}) {
            for (QWidget *widget : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
                QVERIFY(accessible != nullptr);
                QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                         qPrintable(widget->objectName()));
            }
        }
        QAccessibleInterface *meter =
            QAccessible::queryAccessibleInterface(fixture_.In<QLabel>("lblWidthMeter"));
        QCOMPARE(meter->text(QAccessible::Name), QStringLiteral("Description width"));
    }
};

} // namespace tavrelpd

QTEST_MAIN(tavrelpd::MainWindowTest)
#include "test_main_window.moc"
