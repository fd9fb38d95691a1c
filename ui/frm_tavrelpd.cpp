#include "frm_tavrelpd.h"

#include "announcer.h"
#include "contrast.h"
#include "description_text.h"
#include "fitted_caption.h"
#include "folder_choice.h"
#include "folder_drop.h"
#include "help_tables.h"
#include "make_it_fit.h"
#include "outcome_view.h"
#include "picture_box.h"
#include "pictures.h"
#include "read_watch.h"
#include "recent_completer.h"
#include "shell_preview.h"
#include "twips.h"
#include "width_meter.h"
#include "window_frame.h"

#include "tavrelpd/apply_description.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <utility>

namespace tavrelpd {
namespace {

const QString kMissingFileText = QStringLiteral("'%1' is missing.");

const QKeySequence kMakeItFitKey(Qt::CTRL | Qt::Key_M);

// The letters of the title picture, as its drawing gives them.
const QColor kTitleBlue(0x1f, 0x3f, 0x66);

QPushButton *NewButton(QWidget &parent, const char *name, const QString &caption) {
    auto *button = new CaptionButton(caption, &parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLabel *NewPicture(QWidget &parent, const char *name, const QString &accessibleName) {
    auto *picture = new QLabel(&parent);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setAccessibleName(accessibleName);
    return picture;
}

QLabel *NewCredit(QWidget &parent, const char *name, const QString &text) {
    auto *label = new CaptionLabel(text, &parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAutoFillBackground(false);
    return label;
}

// The title as drawn where its dark blue stands out from the window; elsewhere, on a dark desktop,
// the same letters in a blue light enough to read.
QPixmap LegibleTitle(const QColor &background, qreal scale) {
    QPixmap title = Picture(QStringLiteral("title"), scale);
    if (ContrastRatio(kTitleBlue, background) >= kLegibleContrast) {
        return title;
    }
    QPainter painter(&title);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(), title.size()), Legible(kTitleBlue, background));
    return title;
}

// The whole text selected from its end back to its start: a text longer than the box then shows
// its start, which a selection made forwards would scroll out of sight. A line edit holds at most
// INT_MAX characters.
void SelectWhole(QLineEdit &box) {
    const int length = static_cast<int>(box.text().size());
    box.setSelection(length, -length);
}

// A tool tip in lines of a readable width: Qt wraps rich text only.
QString WrappedTip(const QString &text) {
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(escaped);
}

} // namespace

frmTavrelPD::frmTavrelPD(RunControl &run, LoadedFolder folder) : run_(run) {
    setObjectName(QStringLiteral("frmTavrelPD"));
    SetUpFixedWindow(*this, Qt::Window, 5070, 2115, kCaption);
    StartAskingForFrameExtents(*this);
    CreateControls();
    CreateShortcuts();
    InitHelpTables();
    Module1::strHelpTexts(kReadmePage) = std::move(folder.readme);
    ShowLoaded(folder.loaded);
}

frmTavrelPD::~frmTavrelPD() = default;

// Made when first shown: most runs never open it, and making it is a good part of start-up.
frmHelp &frmTavrelPD::Help() {
    if (!frmHelp_) {
        frmHelp_ = std::make_unique<frmHelp>(this);
        if (readmeMissing_) {
            frmHelp_->DisableToggle();
        }
    }
    return *frmHelp_;
}

// The help window is enabled exactly while it is shown.
bool frmTavrelPD::HelpIsOpen() const {
    return frmHelp_ && frmHelp_->isEnabled();
}

void frmTavrelPD::CreateControls() {
    const qreal scale = devicePixelRatioF();
    // First: its text's font readies the font database, a good part of the start, while the
    // session bus is reached beside it (see the run's start), before any control's name is told.
    txtNewDscrptn_ = new QLineEdit(QStringLiteral("Enter your program description here"), this);
    AskForFrameExtents(*this); // answered while the other controls are made

    picZovlogo_ = new PictureBox(this);
    picZovlogo_->setObjectName(QStringLiteral("picZovlogo"));
    picZovlogo_->move(Pixels(3000), Pixels(120));
    picZovlogo_->SetPicture(Picture(QStringLiteral("logo"), scale));
    picZovlogo_->setAccessibleName(tr("Logo"));
    picZovlogo_->setAccessibleDescription(
        tr("Double-click, or press Enter, while the help is open to view the data text"));
    picZovlogo_->setToolTip(
        tr("While the help is open, a double-click shows the data text, as tavrel.dat holds it"));
    connect(picZovlogo_, &PictureBox::activated, this, &frmTavrelPD::LogoDoubleClicked);

    // Mnemonics of Alt: the box's own keys are all of Ctrl.
    bttnExit_ = NewButton(*this, "bttnExit", tr("E&xit"));
    bttnExit_->setToolTip(tr("Puts tavrel.dat back as it was found and ends (Alt+X, Ctrl+Q)"));
    PlaceInTwips(*bttnExit_, 960, 1680, 1155, 375);
    bttnExit_->setAccessibleDescription(tr("Puts the data file back and ends the program"));
    connect(bttnExit_, &QPushButton::clicked, this, &QWidget::close);

    bttnApply_ = NewButton(*this, "bttnApply", tr("&Apply"));
    bttnApply_->setToolTip(
        tr("Writes the description into tavrel.dat for Tavrel (Alt+A, or Enter in the box)"));
    PlaceInTwips(*bttnApply_, 3840, 1680, 1155, 375);
    bttnApply_->setAccessibleDescription(tr("Writes the description into Tavrel's data file"));
    connect(bttnApply_, &QPushButton::clicked, this, &frmTavrelPD::ApplyClicked);

    bttnHelp_ = NewButton(*this, "bttnHelp", tr("&Help"));
    bttnHelp_->setToolTip(tr("Shows the quick help and the readme (Alt+H, F1)"));
    PlaceInTwips(*bttnHelp_, 2400, 1680, 1155, 375);
    bttnHelp_->setAccessibleDescription(tr("Opens the quick help and the readme"));
    connect(bttnHelp_, &QPushButton::clicked, this, [this] { Help().ShowHelp(); });

    txtNewDscrptn_->setObjectName(QStringLiteral("txtNewDscrptn"));
    PlaceInTwips(*txtNewDscrptn_, 960, 1290, 4035, 285);
    txtNewDscrptn_->setMaxLength(INT_MAX);
    txtNewDscrptn_->setAccessibleName(tr("Program description"));
    boxHint_ = tr("At most 100 width units of letters, digits, spaces and i I | : !; Ctrl+P "
                  "shows it as the calculator will.");
    widthMeter_ = new WidthMeter(*txtNewDscrptn_, boxHint_);
    connect(widthMeter_, &WidthMeter::clicked, this, &frmTavrelPD::MeterClicked);
    widthMeter_->setToolTip(tr("A click shows the description as the calculator will (Ctrl+P)"));
    connect(txtNewDscrptn_, &QLineEdit::textChanged, this, &frmTavrelPD::ShowPreview);
    // At once: a button's animated click would apply only a tenth of a second later.
    connect(txtNewDscrptn_, &QLineEdit::returnPressed, bttnApply_, &QPushButton::click);
    // The tip is made anew only where an outcome's reason leaves it, not at every key.
    connect(txtNewDscrptn_, &QLineEdit::textEdited, this, [this] {
        if (!outcomeTip_.isEmpty()) {
            outcomeTip_.clear();
            ShowBoxTip();
        }
    });
    txtNewDscrptn_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txtNewDscrptn_, &QLineEdit::customContextMenuRequested, this,
            &frmTavrelPD::ShowBoxMenu);
    auto *drop = new FolderDrop(*this, *txtNewDscrptn_);
    connect(drop, &FolderDrop::dropped, this, &frmTavrelPD::folderChosen);
    connect(drop, &FolderDrop::refused, this, [this](const QString &why) {
        TellOutcome(tr("drop refused"), tr("Not taken: %1.").arg(why), true);
    });
    recent_ = new RecentCompleter(*txtNewDscrptn_);
    connect(recent_, &RecentCompleter::notRemembered, this, &frmTavrelPD::recentNotRemembered);
    readWatch_ = new ReadWatch(this);
    connect(readWatch_, &ReadWatch::opened, this, &frmTavrelPD::ShowOpened);

    QLabel *imgTI86 = NewPicture(*this, "imgTI86", tr("Calculator"));
    PlaceInTwips(*imgTI86, 120, 1320, 540, 525);
    imgTI86->setPixmap(Picture(QStringLiteral("ti86"), scale));

    imgPD_ = NewPicture(*this, "imgPD", tr("Program Description"));
    PlaceInTwips(*imgPD_, 0, 780, 2820, 495);
    ShowTitle();

    PlaceInTwips(*NewCredit(*this, "lblCredit1", tr("Made for")), 120, 120, 1335, 255);
    QLabel *arrow = NewCredit(*this, "lblCredit2", QStringLiteral("\u00BB"));
    QFont twelvePoint = arrow->font();
    twelvePoint.setPointSizeF(12);
    arrow->setFont(twelvePoint);
    PlaceInTwips(*arrow, 120, 300, 255, 255);
    PlaceInTwips(*NewCredit(*this, "lblCredit3", QStringLiteral("Tavrel")), 360, 350, 735, 255);
    PlaceInTwips(*NewCredit(*this, "lblCredit4", tr("for TI-86 shells")), 120, 600, 1815, 255);

    setTabOrder(txtNewDscrptn_, bttnHelp_);
    setTabOrder(bttnHelp_, bttnApply_);
    setTabOrder(bttnApply_, bttnExit_);
    setTabOrder(bttnExit_, picZovlogo_);
    txtNewDscrptn_->setFocus();
}

void frmTavrelPD::CreateShortcuts() {
    // F1 and the keys for quitting work in the help window too.
    new QShortcut(QKeySequence::HelpContents, this, bttnHelp_, &QPushButton::click,
                  Qt::ApplicationShortcut);
    // The desktop's keys for quitting; a desktop that names none gets the usual Ctrl+Q.
    QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quit.isEmpty()) {
        quit = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    }
    auto *quitKeys = new QShortcut(this);
    quitKeys->setKeys(quit);
    quitKeys->setContext(Qt::ApplicationShortcut);
    connect(quitKeys, &QShortcut::activated, bttnExit_, &QPushButton::click);
    new QShortcut(QKeySequence::Open, this, this, &frmTavrelPD::ChooseFolder);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this, this, &frmTavrelPD::TogglePreview);
    new QShortcut(kMakeItFitKey, this, this, &frmTavrelPD::MakeItFit);
    new QShortcut(QKeySequence::Cancel, this, this, [this] {
        if (preview_ != nullptr && preview_->isVisible()) {
            TogglePreview();
        } else if (HelpIsOpen()) {
            frmHelp_->CloseHelp();
        }
    });
}

// The box's tool tip always names the folder the program works in. A missing file leaves its
// message in the box, and the way to another folder in the meter's place, where it is seen without
// hovering.
void frmTavrelPD::ShowLoaded(const LoadResult &loaded) {
    const auto *failure = std::get_if<LoadFailure>(&loaded);
    if (failure == nullptr) {
        boxTip_ = tr("Works in %1. Ctrl+P shows the description as the calculator will; Ctrl+M "
                     "makes it fit, putting what the shells show closest in place of each "
                     "character they lack; Ctrl+O chooses another folder.")
                      .arg(QDir::currentPath());
        ShowBoxTip();
        return;
    }
    missingFile_ = QString::fromStdString(failure->strNoFile);
    // A link that another user could have made is not read: the box says so, not that the file is
    // missing, for the user can see it there.
    txtNewDscrptn_->setText(failure->refused.empty()
                                ? kMissingFileText.arg(missingFile_)
                                : QString::fromStdString(failure->refused) + QLatin1Char('.'));
    widthMeter_->HoldOwnText(tr("choose folder (Ctrl+O)"));
    widthMeter_->setToolTip(tr("A click chooses Tavrel's folder (Ctrl+O)"));
    const QString where = tr("Looked for in %1. Choose Tavrel's folder, the one that holds "
                             "tavrel.dat, TavrelPD.dat and TavrelPD.txt, with Ctrl+O, the box's "
                             "menu, or by dropping the folder on this window.")
                              .arg(QDir::currentPath());
    boxTip_ = where;
    ShowBoxTip();
    boxHint_ = where;
    widthMeter_->SetHint(where);
    readmeMissing_ = failure->strNoFile == kReadmeFileName;
    bttnApply_->setEnabled(LetsApply(loaded));
}

void frmTavrelPD::NoteOthersMayWorkHere() {
    boxTip_ += QLatin1Char(' ') +
               tr("Someone else holds a lock on this folder: another user may be working in it.");
    ShowBoxTip();
}

void frmTavrelPD::NoteEarlierRun(const QString &done) {
    Note(tr("last run's end"), done);
}

// A line of the start's in the box's tool tip, for as long as the run lasts, and told at once:
// the tip holds it once, not as an outcome's reason besides.
void frmTavrelPD::Note(const QString &word, const QString &line) {
    const QString said = line.left(1).toUpper() + line.mid(1) + QLatin1Char('.');
    boxTip_ = said + QStringLiteral("\n\n") + boxTip_;
    TellOutcome(word, said, false);
    outcomeTip_.clear();
    ShowBoxTip();
}

void frmTavrelPD::RefuseFolder(const QString &folder, const QString &why) {
    TellOutcome(tr("folder refused"), tr("%1 cannot be worked in: %2").arg(folder, why), true);
}

void frmTavrelPD::ApplyClicked() {
    if (run_.HasEnded()) {
        return; // a click that was on its way when the run ended
    }
    if (widthMeter_->HoldsOwnText()) {
        // The box holds the program's own message, which is no description: ready it for one.
        SelectWhole(*txtNewDscrptn_);
        txtNewDscrptn_->setFocus();
        return;
    }
    const DescriptionText description = ToDescriptionText(txtNewDscrptn_->text());
    const ApplyOutcome outcome = readWatch_->Own([&] { return run_.Apply(description.bytes); });
    const OutcomeView view = ViewOf(outcome, txtNewDscrptn_->text(), description);
    if (view.selects) {
        ShowError(view.errorCaption, view.selStart, view.selLength);
    } else if (!view.errorCaption.isEmpty()) {
        ShowCaption(view.errorCaption, true);
    }
    if (std::holds_alternative<BadTemplate>(outcome)) {
        // As an edit of the box's, so that Ctrl+Z brings the typing back; unheard by the meter,
        // which would judge the program's own message as typing.
        const QSignalBlocker quiet(txtNewDscrptn_);
        txtNewDscrptn_->selectAll();
        txtNewDscrptn_->insert(kBadTemplateText);
        SelectWhole(*txtNewDscrptn_);
        txtNewDscrptn_->setFocus();
        widthMeter_->HoldOwnText(QString());
    } else if (const auto *failed = std::get_if<WriteFailed>(&outcome)) {
        emit writeFailed(QString::fromStdString(failed->reason));
    } else if (std::holds_alternative<Written>(outcome)) {
        FollowTheWrite(description);
    }
    TellOutcome(view.word, view.reason, view.failed);
}

// After a write: the read watch, the recent descriptions and the data view follow it, and an
// error caption goes; the description is selected.
void frmTavrelPD::FollowTheWrite(const DescriptionText &description) {
    readWatch_->Watch();
    // Ready for the next picture's description, which replaces it as it is typed, though Apply
    // was clicked.
    SelectWhole(*txtNewDscrptn_);
    txtNewDscrptn_->setFocus();
    if (!description.bytes.empty()) {
        recent_->Add(txtNewDscrptn_->text());
    }
    if (HelpIsOpen() && frmHelp_->InDataView()) {
        frmHelp_->RefreshDataView(run_.DataText());
    }
    if (blnDscrptnErr_) {
        ShowCaption(kCaption, false);
    }
}

// The outcome in the meter's place for a moment; its whole reason in the box's tool tip and its
// description until the next edit or Apply. A screen reader hears it at once, after the error
// caption that came with it, if one did.
void frmTavrelPD::TellOutcome(const QString &shown, const QString &reason, bool failed) {
    widthMeter_->ShowOutcome(shown, reason, failed);
    outcomeTip_ = reason;
    ShowBoxTip();
    const QString caption = std::exchange(captionToTell_, QString());
    Announce(caption.isEmpty() ? reason : caption + QStringLiteral(". ") + reason);
}

void frmTavrelPD::ShowBoxTip() {
    txtNewDscrptn_->setToolTip(WrappedTip(
        outcomeTip_.isEmpty() ? boxTip_ : outcomeTip_ + QStringLiteral("\n\n") + boxTip_));
}

QString frmTavrelPD::TypedText() const {
    return widthMeter_->HoldsOwnText() ? QString() : txtNewDscrptn_->text();
}

void frmTavrelPD::TakeOver(QPoint place, const QString &typed) {
    if (!typed.isEmpty() && MissingFile().isEmpty()) {
        txtNewDscrptn_->setText(typed);
    }
    // The place of the window itself, not of its frame, which is not known before it is shown.
    setGeometry(QRect(place, size()));
    centred_ = true;
    SelectWhole(*txtNewDscrptn_);
}

// The chooser's sidebar offers Tavrel's folders in Wine prefixes beside its usual places.
void frmTavrelPD::ChooseFolder() {
    QFileDialog chooser(this, tr("Choose Tavrel's folder"), QDir::currentPath());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    QList<QUrl> places = chooser.sidebarUrls();
    for (const QString &folder : FoldersInWine()) {
        places << QUrl::fromLocalFile(folder);
    }
    chooser.setSidebarUrls(places);
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()) {
        emit folderChosen(chooser.selectedFiles().first());
    }
}

// Looked for once, when first needed: the look is bounded, but not free.
const QStringList &frmTavrelPD::FoldersInWine() {
    if (!foldersInWine_) {
        foldersInWine_.emplace();
        for (const std::string &folder : TavrelFoldersInWine()) {
            foldersInWine_->append(QFile::decodeName(QByteArray::fromStdString(folder)));
        }
    }
    return *foldersInWine_;
}

// As one edit of the box's, which one Ctrl+Z undoes; what it changed is told. The box's own
// messages are no description to fit.
void frmTavrelPD::MakeItFit() {
    if (widthMeter_->HoldsOwnText()) {
        return;
    }
    const FittedDescription fitted = MadeToFit(txtNewDscrptn_->text());
    if (fitted.changes.isEmpty()) {
        TellOutcome(tr("nothing to fit"),
                    tr("Nothing changed: the shells show every character of the description."),
                    false);
        return;
    }
    txtNewDscrptn_->selectAll();
    txtNewDscrptn_->insert(fitted.text);
    TellOutcome(tr("made to fit"),
                tr("Made to fit: %1.").arg(fitted.changes.join(QStringLiteral(", "))), false);
}

void frmTavrelPD::MeterClicked() {
    if (!widthMeter_->HoldsOwnText()) {
        TogglePreview();
    } else if (!missingFile_.isEmpty()) {
        ChooseFolder();
    }
}

// Under the window, where the eye already is; a screen reader hears what it shows as it opens,
// and finds it, as it changes with the text, in the preview's own description.
void frmTavrelPD::TogglePreview() {
    if (preview_ != nullptr && preview_->isVisible()) {
        preview_->hide();
        return;
    }
    if (preview_ == nullptr) {
        preview_ = new ShellPreview(*this);
    }
    preview_->move(PlaceUnder(*txtNewDscrptn_, preview_->size()));
    preview_->show();
    ShowPreview();
    Announce(tr("Calculator preview: %1.").arg(preview_->Words()));
}

void frmTavrelPD::ShowPreview() {
    if (preview_ != nullptr && preview_->isVisible()) {
        preview_->Show(ToDescriptionText(txtNewDscrptn_->text()).bytes);
    }
}

// The box's own menu, with Make It Fit beside its edits and the ways to another folder after.
void frmTavrelPD::ShowBoxMenu(const QPoint &where) {
    QMenu *menu = txtNewDscrptn_->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction *fit = menu->addAction(tr("Make It Fit"), this, &frmTavrelPD::MakeItFit);
    fit->setObjectName(QStringLiteral("actMakeItFit"));
    fit->setShortcut(kMakeItFitKey);
    fit->setEnabled(!widthMeter_->HoldsOwnText());
    menu->addSeparator();
    const QString here = QDir::currentPath();
    for (const QString &folder : FoldersInWine()) {
        if (QFileInfo(folder).canonicalFilePath() != QFileInfo(here).canonicalFilePath()) {
            QAction *wine = menu->addAction(tr("Work in %1").arg(folder), this,
                                            [this, folder] { emit folderChosen(folder); });
            wine->setObjectName(QStringLiteral("actWineFolder"));
        }
    }
    QAction *choose =
        menu->addAction(tr("Choose Tavrel's Folder..."), this, &frmTavrelPD::ChooseFolder);
    // The files are read once a run: a new run in the same folder reads them anew.
    QAction *again = menu->addAction(tr("Read Tavrel's Files Again"), this,
                                     [this] { emit folderChosen(QDir::currentPath()); });
    again->setObjectName(QStringLiteral("actReadAgain"));
    choose->setShortcut(QKeySequence::Open);
    choose->setObjectName(QStringLiteral("actChooseFolder"));
    QAction *forget =
        menu->addAction(tr("Forget Recent Descriptions"), recent_, &RecentCompleter::Forget);
    forget->setObjectName(QStringLiteral("actForgetRecent"));
    forget->setEnabled(recent_->Any());
    QAction *about =
        menu->addAction(tr("About Tavrel Program Description"), this, [this] { ShowAbout(*this); });
    about->setObjectName(QStringLiteral("actAbout"));
    menu->popup(txtNewDscrptn_->mapToGlobal(where));
}

// Some program opened the file that the last Apply wrote; which one, inotify does not say.
void frmTavrelPD::ShowOpened(const QDateTime &when) {
    widthMeter_->ShowNotice(tr("read at %1").arg(when.toString(QStringLiteral("HH:mm"))),
                            tr("another program opened tavrel.dat at %1 (probably Tavrel)")
                                .arg(when.toString(QStringLiteral("HH:mm:ss"))));
}

// A screen reader hears an error caption with what comes of it, the outcome or the end refused.
void frmTavrelPD::ShowCaption(const QString &caption, bool isError) {
    setWindowTitle(caption);
    blnDscrptnErr_ = isError;
    captionToTell_ = isError ? caption : QString();
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void frmTavrelPD::ShowTitle() {
    imgPD_->setPixmap(LegibleTitle(palette().color(backgroundRole()), devicePixelRatioF()));
}

void frmTavrelPD::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        ShowTitle();
    }
    // The help window goes down with the main window and comes back with it.
    if (event->type() == QEvent::WindowStateChange && HelpIsOpen()) {
        if (isMinimized()) {
            frmHelp_->showMinimized();
        } else {
            frmHelp_->showNormal();
        }
    }
    // The preview belongs to the window the user works in, and goes when the user leaves it.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && preview_ != nullptr &&
        preview_->isVisible()) {
        TogglePreview();
    }
}

// Selected from its end back to its start: a box scrolls as little as it must to show its
// cursor, so the cursor at the selection's start brings the selection into view from there,
// where one at its end would leave a refused character near the start a sliver at the left edge.
void frmTavrelPD::ShowError(const QString &caption, qsizetype selStart, qsizetype selLength) {
    ShowCaption(caption, true);
    // A line edit holds at most INT_MAX characters, so both fit its int positions.
    txtNewDscrptn_->setSelection(static_cast<int>(selStart + selLength),
                                 -static_cast<int>(selLength));
    txtNewDscrptn_->setFocus();
}

void frmTavrelPD::LogoDoubleClicked() {
    if (!HelpIsOpen()) {
        return;
    }
    frmHelp_->EnterDataView(run_.DataText());
}

// The first keystroke replaces the text the box opens with.
void frmTavrelPD::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!centred_) {
        centred_ = true;
        CentreOnScreen(*this);
        SelectWhole(*txtNewDscrptn_);
    }
}

// Closing ends the run: the data file goes back and the program ends, the help window with it,
// without its own close handling. Only a data file that cannot be put back keeps the window
// open, for the user to make room and try again: ending would lose its start-up content.
void frmTavrelPD::closeEvent(QCloseEvent *event) {
    if (run_.HasEnded() || readWatch_->Own([this] { return run_.UserEnds(); })) {
        event->accept();
        emit runEnded();
        return;
    }
    event->ignore();
    ShowCaption(kCannotWriteCaption, true);
    Announce(std::exchange(captionToTell_, QString()));
}

} // namespace tavrelpd
