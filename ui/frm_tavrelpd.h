#pragma once

#include "frm_help.h"

#include "run_control.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QDateTime;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrelpd {

struct DescriptionText;
class PictureBox;
class ReadWatch;
class RecentCompleter;
class ShellPreview;
class WidthMeter;

// The main window: the description box with its Apply, Help and Exit buttons. It shows what the
// run's start-up load found as it opens, passes each Apply to the run and reports every outcome
// in its caption or in the box. Closing it asks the run to end, which puts the data file back and
// says whether the window may go.
class frmTavrelPD : public QWidget {
    Q_OBJECT
public:
    frmTavrelPD(RunControl &run, LoadedFolder folder);
    ~frmTavrelPD() override;

    frmHelp &Help();
    // The file that could not be read at start-up, or nothing when all three were.
    const QString &MissingFile() const { return missingFile_; }
    // Says where the user looks for the folder's details that another user may work there too.
    void NoteOthersMayWorkHere();
    // Says what the start did about an earlier run that did not end as it should.
    void NoteEarlierRun(const QString &done);
    // Says what the start has to say (how it found the folder it works in, say), in a word for a
    // moment and in full in the box's tool tip for the run.
    void Note(const QString &word, const QString &line);

    // Says that a folder chosen to work in cannot be, and why; the run goes on here.
    void RefuseFolder(const QString &folder, const QString &why);

    // Opens the chooser for another folder to work in.
    void ChooseFolder();

    // What the user typed, for the window in the next folder; nothing while the box holds a
    // message of the program's own.
    QString TypedText() const;
    // Goes on from the window in the folder before: its place (of the window within its frame),
    // and the text typed there.
    void TakeOver(QPoint place, const QString &typed);

signals:
    // The user ended the run, and the window goes.
    void runEnded();
    // An Apply could not write the data file, for this reason.
    void writeFailed(const QString &reason);
    // The user chose another folder to work in: the run here is to end, and one there to begin.
    void folderChosen(const QString &folder);
    // The settings could not be written, so no description is remembered for the next runs;
    // told once.
    void recentNotRemembered();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    void CreateShortcuts();
    void ShowLoaded(const LoadResult &loaded);
    void ApplyClicked();
    void FollowTheWrite(const DescriptionText &description);
    void ShowCaption(const QString &caption, bool isError);
    void ShowTitle();
    void ShowError(const QString &caption, qsizetype selStart, qsizetype selLength);
    void LogoDoubleClicked();
    void TellOutcome(const QString &shown, const QString &reason, bool failed);
    void ShowBoxTip();
    void MakeItFit();
    void MeterClicked();
    void TogglePreview();
    void ShowPreview();
    void ShowBoxMenu(const QPoint &where);
    void ShowOpened(const QDateTime &when);
    const QStringList &FoldersInWine();
    bool HelpIsOpen() const;

    RunControl &run_;
    std::unique_ptr<frmHelp> frmHelp_;
    QString missingFile_;
    bool centred_ = false;
    bool blnDscrptnErr_ = false; // the caption shows an error
    QString captionToTell_;      // an error caption just shown, told with what comes of it
    bool readmeMissing_ = false; // so the help has only its quick help to show

    PictureBox *picZovlogo_;
    QPushButton *bttnExit_;
    QPushButton *bttnApply_;
    QPushButton *bttnHelp_;
    QLineEdit *txtNewDscrptn_;
    WidthMeter *widthMeter_;
    ShellPreview *preview_ = nullptr; // made when first opened
    QString boxHint_;
    QString boxTip_;     // where the program works, and what else the user should know of it
    QString outcomeTip_; // the last outcome's whole reason, until the next edit or Apply
    QLabel *imgPD_;
    RecentCompleter *recent_;
    std::optional<QStringList> foldersInWine_;
    ReadWatch *readWatch_;
};

} // namespace tavrelpd
