#include "frm_help.h"

#include "announcer.h"

#include "fitted_caption.h"
#include "help_tables.h"
#include "twips.h"
#include "window_frame.h"

#include "tavrelpd/data_files.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

#include <algorithm>

namespace tavrelpd {
namespace {

constexpr std::string_view kQuickHelp = "1. Run Tavrel (If it isn't running already.)\r\n"
                                        "2. Browse for a picture\r\n"
                                        "3. Switch to Tavrel Program Description\r\n"
                                        "4. Type a description for the picture program\r\n"
                                        "5. Switch to Tavrel\r\n"
                                        "6. Click the Convert button  \r\n"
                                        "7. Repeat as necessary\r\n"
                                        "8. Send the assembled program(s) to your TI-86\r\n";

const QString kQuickHelpCaption = QStringLiteral("Tavrel Program Description Quick Help");
const QString kReadmeCaption = QStringLiteral("Tavrel Program Description Readme");
const QString kDataViewCaption = QStringLiteral("Tavrel Program Description: Viewing txtData");
const QString kReadmeButton = QStringLiteral("Readme");
const QString kQuickHelpButton = QStringLiteral("Quick Help");

// The toggle's page counter starts again after this many, an even number, so the pages keep
// alternating across the wrap.
constexpr int kToggleWrap = 100;

// These are Windows' faces. Elsewhere the program's own sans face stands in at the same size:
// asking Qt for a face that is not there would have it search every font for a look-alike on
// each start.
QFont NamedFont(const QString &family, qreal points, bool bold) {
    QFont font = QApplication::font();
    if (QFontDatabase::hasFamily(family)) {
        font.setFamily(family);
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString Latin1ForDisplay(std::string_view text) {
    QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// Every line of `text` shows whole in the box at its size, one box line each: where the face that
// stands in for MS Sans Serif is wider or taller, at a smaller size of it.
void FitToItsLines(QPlainTextEdit &box, std::string_view text) {
    constexpr qreal kSmallest = 6;
    constexpr qreal kStep = 0.25;
    const QStringList lines =
        QString::fromLatin1(text.data(), static_cast<qsizetype>(TextLessLineEnd(text).size()))
            .split(QStringLiteral("\r\n"));
    const qreal margin = 2 * box.document()->documentMargin();
    const qreal frame = 2 * box.frameWidth();
    const qreal width = box.width() - frame - margin -
                        box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &box) - 2;
    const qreal height = box.height() - frame - margin;
    QFont font = box.font();
    const auto fits = [&] {
        const QFontMetricsF metrics(font);
        return std::all_of(
                   lines.begin(), lines.end(),
                   [&](const QString &line) { return metrics.horizontalAdvance(line) <= width; }) &&
               metrics.lineSpacing() * static_cast<qreal>(lines.size()) <= height;
    };
    while (!fits() && font.pointSizeF() > kSmallest) {
        font.setPointSizeF(font.pointSizeF() - kStep);
    }
    box.setFont(font);
}

} // namespace

HelpTextBox::HelpTextBox(QWidget *parent) : QPlainTextEdit(parent) {}

void HelpTextBox::setText(std::string_view text) {
    text_ = text;
    setPlainText(Latin1ForDisplay(text_));
}

void ShowAbout(QWidget &parent) {
    QMessageBox::about(
        &parent, QObject::tr("About Tavrel Program Description"),
        QObject::tr("<p><b>Tavrel Program Description %1</b></p>"
                    "<p>Gives the next program that Tavrel makes from a picture its description "
                    "in the TI-86 calculator shells.</p>"
                    "<p>Free software under the MIT licence.</p>")
            .arg(QCoreApplication::applicationVersion()));
}

QString SizeText(std::size_t n) {
    return QStringLiteral(" %1 Kb").arg(n);
}

frmHelp::frmHelp(const QWidget *owner)
    : owner_(owner), bttnToggleHelp_(new CaptionButton(kReadmeButton, this)),
      txtFilesize_(new QLineEdit(this)),
      bttnExitHelp_(new CaptionButton(QStringLiteral("Done"), this)),
      txtHelpText_(new HelpTextBox(this)),
      lblSizeIndic_(new CaptionLabel(QStringLiteral("File Size:"), this)) {
    setObjectName(QStringLiteral("frmHelp"));
    // Used beside the main window, so a window of its own that the window manager does not keep
    // above it; still part of it, with no taskbar entry of its own.
    SetUpFixedWindow(*this, Qt::Window, 5415, 2085, kQuickHelpCaption);
    KeepOffTheTaskbar(*this);
    AskForFrameExtents(*this);

    bttnToggleHelp_->setObjectName(QStringLiteral("bttnToggleHelp"));
    PlaceInTwips(*bttnToggleHelp_, 120, 40, 1095, 375);
    bttnToggleHelp_->setAccessibleDescription(tr("Switches between the quick help and the readme"));

    txtFilesize_->setObjectName(QStringLiteral("txtFilesize"));
    PlaceInTwips(*txtFilesize_, 2520, 90, 1575, 285);
    txtFilesize_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtFilesize_->setReadOnly(true);
    txtFilesize_->setAccessibleName(tr("File size"));
    txtFilesize_->hide();

    bttnExitHelp_->setObjectName(QStringLiteral("bttnExitHelp"));
    PlaceInTwips(*bttnExitHelp_, 4200, 40, 1095, 375);
    bttnExitHelp_->setAccessibleDescription(tr("Closes the help window"));

    txtHelpText_->setObjectName(QStringLiteral("txtHelpText"));
    PlaceInTwips(*txtHelpText_, 0, 480, 5400, 1610);
    txtHelpText_->setReadOnly(true);
    txtHelpText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtHelpText_->setFont(NamedFont(QStringLiteral("MS Sans Serif"), 9.75, false));
    QPalette palette = txtHelpText_->palette();
    palette.setColor(QPalette::Base, QColor(192, 255, 255));
    palette.setColor(QPalette::Text, Qt::black);
    txtHelpText_->setPalette(palette);
    txtHelpText_->setAccessibleName(tr("Help text"));
    txtHelpText_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txtHelpText_, &QWidget::customContextMenuRequested, this, [this](const QPoint &where) {
        QMenu *menu = txtHelpText_->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        menu->addAction(tr("About Tavrel Program Description"), this, [this] { ShowAbout(*this); })
            ->setObjectName(QStringLiteral("actAbout"));
        menu->popup(txtHelpText_->mapToGlobal(where));
    });
    txtHelpText_->setText(kQuickHelp);
    FitToItsLines(*txtHelpText_, kQuickHelp);

    lblSizeIndic_->setObjectName(QStringLiteral("lblSizeIndic"));
    PlaceInTwips(*lblSizeIndic_, 1320, 120, 975, 255);
    lblSizeIndic_->setAutoFillBackground(false);
    lblSizeIndic_->setFont(NamedFont(QStringLiteral("System"), 9.75, true));
    lblSizeIndic_->setBuddy(txtFilesize_);
    lblSizeIndic_->hide();

    setTabOrder(txtHelpText_, bttnExitHelp_);
    setTabOrder(bttnExitHelp_, txtFilesize_);
    setTabOrder(txtFilesize_, bttnToggleHelp_);

    connect(bttnToggleHelp_, &QPushButton::clicked, this, &frmHelp::ToggleHelp);
    connect(bttnExitHelp_, &QPushButton::clicked, this, &frmHelp::CloseHelp);
    new QShortcut(QKeySequence::Cancel, this, this, &frmHelp::CloseHelp);
    setEnabled(false);
}

// The text holds the focus as the window opens, as the description box does in the main window.
void frmHelp::ShowHelp() {
    setEnabled(true);
    if (owner_ != nullptr) {
        PlaceBesideOnceFramed(*this, *owner_);
    } else {
        CentreOnScreen(*this);
    }
    show();
    raise();
    activateWindow();
    txtHelpText_->setFocus();
}

void frmHelp::ToggleHelp() {
    const int page = (intModOp_ % 2) + 1;
    const std::string &text = Module1::strHelpTexts(page);
    ShowPage(text, text.size() + 2);
    bttnToggleHelp_->setText(Module1::strToggleCaptions(page));
    setWindowTitle(Module1::strHelpCaptions(page));
    // Qt 6.4 tells a screen reader of the new title without its words: the page is said anew.
    Announce(page == kReadmePage ? tr("Readme page") : tr("Quick Help page"));
    if (intModOp_ == kToggleWrap) {
        intModOp_ = 0;
    }
    ++intModOp_;
    // The data view ends here without a restore; the size stays up until the window closes.
    blnPicZovlogoDblClicked_ = false;
}

void frmHelp::EnterDataView(const SharedText &text) {
    Module1::strHelpCaptions(kSavedPage) = windowTitle();
    Module1::strToggleCaptions(kSavedPage) = bttnToggleHelp_->text();
    Module1::strHelpTexts(kSavedPage) = txtHelpText_->text();
    setWindowTitle(kDataViewCaption);
    RefreshDataView(text);
    lblSizeIndic_->show();
    txtFilesize_->show();
    blnPicZovlogoDblClicked_ = true;
    // Opened from the main window, by keyboard too: the data view comes to the front.
    raise();
    activateWindow();
}

// The size is that of the data text exactly as it was written, line end and all.
// A text too large to be put together in memory still has its size shown.
void frmHelp::RefreshDataView(const SharedText &text) {
    const std::optional<std::string_view> whole = text.TryView();
    ShowPage(whole ? TextLessLineEnd(*whole) : "(not enough memory to show the data text)",
             text.size());
}

void frmHelp::CloseHelp() {
    if (blnPicZovlogoDblClicked_) {
        bttnToggleHelp_->setText(Module1::strToggleCaptions(kSavedPage));
        setWindowTitle(Module1::strHelpCaptions(kSavedPage));
        txtHelpText_->setText(Module1::strHelpTexts(kSavedPage));
        blnPicZovlogoDblClicked_ = false;
    }
    hide();
    setEnabled(false);
    lblSizeIndic_->hide();
    txtFilesize_->hide();
}

void frmHelp::DisableToggle() {
    bttnToggleHelp_->setEnabled(false);
}

void frmHelp::ShowPage(std::string_view text, std::size_t size) {
    txtHelpText_->setText(text);
    txtFilesize_->setText(SizeText(size));
}

// The window is only ever hidden, so that it comes back as it was left.
void frmHelp::closeEvent(QCloseEvent *event) {
    CloseHelp();
    event->ignore();
}

// The quick help's entry is the help text that the window opens with, less its line end.
void InitHelpTables() {
    Module1::strToggleCaptions(kReadmePage) = kQuickHelpButton;
    Module1::strToggleCaptions(kQuickHelpPage) = kReadmeButton;
    Module1::strHelpCaptions(kReadmePage) = kReadmeCaption;
    Module1::strHelpCaptions(kQuickHelpPage) = kQuickHelpCaption;
    Module1::strHelpTexts(kQuickHelpPage) = TextLessLineEnd(kQuickHelp);
}

} // namespace tavrelpd
