#pragma once

#include "frm_help.h"

#include "tavrelpd/app_state.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrelpd {

class PictureBox;
class WidthMeter;

// The main window: the description box with its Apply, Help and Exit buttons. It owns the run's
// state, loads the three files as it opens, and reports every outcome in its caption or in the
// box. Closing it ends the run through the handler it is given, which puts the data file back and
// says whether the window may go.
class frmTavrelPD : public QWidget {
    Q_OBJECT
public:
    using EndRun = std::function<bool()>;

    explicit frmTavrelPD(EndRun endRun);
    ~frmTavrelPD() override;

    frmHelp &Help() { return *frmHelp_; }
    const AppState &State() const { return state_; }
    // The file that could not be read at start-up, or nothing when all three were.
    const QString &MissingFile() const { return missingFile_; }

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    void LoadFiles();
    void ApplyClicked();
    void ShowCaption(const QString &caption);
    void ShowTitle();
    void ShowError(const QString &caption, qsizetype selStart, qsizetype selLength);
    void LogoDoubleClicked();

    AppState state_;
    std::unique_ptr<frmHelp> frmHelp_;
    EndRun endRun_;
    QString missingFile_;
    bool centred_ = false;

    PictureBox *picZovlogo_;
    QPushButton *bttnExit_;
    QPushButton *bttnApply_;
    QPushButton *bttnHelp_;
    QLineEdit *txtNewDscrptn_;
    WidthMeter *widthMeter_;
    QLabel *imgPD_;
};

} // namespace tavrelpd
