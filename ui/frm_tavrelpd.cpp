#include "frm_tavrelpd.h"

#include "contrast.h"
#include "description_text.h"
#include "fitted_caption.h"
#include "help_tables.h"
#include "picture_box.h"
#include "pictures.h"
#include "twips.h"
#include "width_meter.h"
#include "window_frame.h"

#include "tavrelpd/apply_description.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

#include <climits>

namespace tavrelpd {
namespace {

const QString kCaption = QStringLiteral("Tavrel Program Description");
const QString kInvalidCharacterCaption = QStringLiteral("Error - Invalid character");
const QString kTooLongCaption = QStringLiteral("Error - Description too long");
const QString kCannotWriteCaption = QStringLiteral("Error - Cannot write 'tavrel.dat'");
const QString kBadTemplateText = QStringLiteral("Bad 'TavrelPD.dat' file.");
const QString kMissingFileText = QStringLiteral("'%1' is missing.");

// The letters of the title picture, as its drawing gives them.
const QColor kTitleBlue(0x1f, 0x3f, 0x66);

template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };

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

} // namespace

LoadedFolder LoadFolder() {
    LoadedFolder folder;
    folder.loaded = LoadDataFiles(folder.state, folder.readme);
    return folder;
}

frmTavrelPD::frmTavrelPD(LoadedFolder folder, EndRun endRun)
    : state_(std::move(folder.state)), endRun_(std::move(endRun)) {
    setObjectName(QStringLiteral("frmTavrelPD"));
    SetUpFixedWindow(*this, 5070, 2115, kCaption);
    CreateControls();
    InitHelpTables();
    Module1::strHelpTexts(kReadmePage) = std::move(folder.readme);
    ShowLoaded(folder.loaded);
}

frmTavrelPD::~frmTavrelPD() = default;

// Made when first shown: most runs never open it, and making it is a good part of start-up.
frmHelp &frmTavrelPD::Help() {
    if (!frmHelp_) {
        frmHelp_ = std::make_unique<frmHelp>();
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

    picZovlogo_ = new PictureBox(this);
    picZovlogo_->setObjectName(QStringLiteral("picZovlogo"));
    picZovlogo_->move(Pixels(3000), Pixels(120));
    picZovlogo_->SetPicture(Picture(QStringLiteral("logo"), scale));
    picZovlogo_->setAccessibleName(tr("Logo"));
    picZovlogo_->setAccessibleDescription(
        tr("Double-click, or press Enter, while the help is open to view the data text"));
    connect(picZovlogo_, &PictureBox::activated, this, &frmTavrelPD::LogoDoubleClicked);

    bttnExit_ = NewButton(*this, "bttnExit", tr("Exit"));
    PlaceInTwips(*bttnExit_, 960, 1680, 1155, 375);
    bttnExit_->setAccessibleDescription(tr("Puts the data file back and ends the program"));
    connect(bttnExit_, &QPushButton::clicked, this, &QWidget::close);

    bttnApply_ = NewButton(*this, "bttnApply", tr("Apply"));
    PlaceInTwips(*bttnApply_, 3840, 1680, 1155, 375);
    bttnApply_->setAccessibleDescription(tr("Writes the description into Tavrel's data file"));
    connect(bttnApply_, &QPushButton::clicked, this, &frmTavrelPD::ApplyClicked);

    bttnHelp_ = NewButton(*this, "bttnHelp", tr("Help"));
    PlaceInTwips(*bttnHelp_, 2400, 1680, 1155, 375);
    bttnHelp_->setAccessibleDescription(tr("Opens the quick help and the readme"));
    connect(bttnHelp_, &QPushButton::clicked, this, [this] { Help().ShowHelp(); });

    txtNewDscrptn_ = new QLineEdit(QStringLiteral("Enter your program description here"), this);
    txtNewDscrptn_->setObjectName(QStringLiteral("txtNewDscrptn"));
    PlaceInTwips(*txtNewDscrptn_, 960, 1290, 4035, 285);
    txtNewDscrptn_->setMaxLength(INT_MAX);
    txtNewDscrptn_->setAccessibleName(tr("Program description"));
    widthMeter_ = new WidthMeter(
        *txtNewDscrptn_, tr("At most 100 width units of letters, digits, spaces and i I | : !"));
    connect(txtNewDscrptn_, &QLineEdit::returnPressed, bttnApply_, &QPushButton::animateClick);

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

    new QShortcut(QKeySequence::HelpContents, this, bttnHelp_, &QPushButton::click);
    // The desktop's keys for quitting; a desktop that names none gets the usual Ctrl+Q.
    QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quit.isEmpty()) {
        quit = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    }
    auto *quitKeys = new QShortcut(this);
    quitKeys->setKeys(quit);
    connect(quitKeys, &QShortcut::activated, bttnExit_, &QPushButton::click);
}

// The box's tool tip always names the folder the program works in.
void frmTavrelPD::ShowLoaded(const LoadResult &loaded) {
    const auto *failure = std::get_if<LoadFailure>(&loaded);
    if (failure == nullptr) {
        txtNewDscrptn_->setToolTip(tr("Works in %1.").arg(QDir::currentPath()));
        return;
    }
    missingFile_ = QString::fromStdString(failure->strNoFile);
    txtNewDscrptn_->setText(kMissingFileText.arg(missingFile_));
    const QString where = tr("Looked for in %1. Start the program on Tavrel's folder, the one "
                             "that holds tavrel.dat, TavrelPD.dat and TavrelPD.txt.")
                              .arg(QDir::currentPath());
    txtNewDscrptn_->setToolTip(where);
    widthMeter_->SetHint(where);
    if (failure->strNoFile == kReadmeFileName) {
        readmeMissing_ = true;
    } else {
        bttnApply_->setEnabled(false);
    }
}

void frmTavrelPD::NoteOthersMayWorkHere() {
    txtNewDscrptn_->setToolTip(
        txtNewDscrptn_->toolTip() + QLatin1Char(' ') +
        tr("Someone else holds a lock on this folder: another user may be working in it."));
}

void frmTavrelPD::ApplyClicked() {
    if (ended_) {
        return; // a click that was on its way when the run ended
    }
    const DescriptionText description = ToDescriptionText(txtNewDscrptn_->text());
    std::visit(Overloaded{
                   [&](const InvalidCharacter &invalid) {
                       const std::size_t index = invalid.position - 1;
                       ShowError(kInvalidCharacterCaption, description.StartOf(index),
                                 description.LengthOf(index));
                   },
                   [&](const TooLong &tooLong) {
                       const qsizetype start = description.StartOf(tooLong.selStart);
                       ShowError(kTooLongCaption, start, txtNewDscrptn_->text().size() - start);
                   },
                   [&](const BadTemplate &) { txtNewDscrptn_->setText(kBadTemplateText); },
                   [&](const WriteFailed &failed) {
                       ShowCaption(kCannotWriteCaption, true);
                       emit writeFailed(QString::fromStdString(failed.reason));
                   },
                   [&](const Written &) {
                       if (HelpIsOpen() && frmHelp_->InDataView()) {
                           frmHelp_->RefreshDataView(state_.txtData);
                       }
                       if (state_.blnDscrptnErr) {
                           ShowCaption(kCaption, false);
                       }
                   },
               },
               ApplyDescription(state_, description.bytes));
}

// A screen reader hears the caption change, to an error and back.
void frmTavrelPD::ShowCaption(const QString &caption, bool isError) {
    setWindowTitle(caption);
    state_.blnDscrptnErr = isError;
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
}

void frmTavrelPD::ShowError(const QString &caption, qsizetype selStart, qsizetype selLength) {
    ShowCaption(caption, true);
    // A line edit holds at most INT_MAX characters, so both fit its int positions.
    txtNewDscrptn_->setSelection(static_cast<int>(selStart), static_cast<int>(selLength));
    txtNewDscrptn_->setFocus();
}

void frmTavrelPD::LogoDoubleClicked() {
    if (!HelpIsOpen()) {
        return;
    }
    frmHelp_->EnterDataView(state_.txtData);
}

void frmTavrelPD::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!centred_) {
        centred_ = true;
        CentreOnScreen(*this);
    }
}

// Closing ends the run: the data file goes back and the program ends, the help window with it,
// without its own close handling. Only a data file that cannot be put back keeps the window
// open, for the user to make room and try again: ending would lose its start-up content.
void frmTavrelPD::closeEvent(QCloseEvent *event) {
    if (ended_ || endRun_()) {
        ended_ = true;
        event->accept();
        return;
    }
    event->ignore();
    ShowCaption(kCannotWriteCaption, true);
}

} // namespace tavrelpd
