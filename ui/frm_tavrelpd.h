#pragma once

#include "end_of_run.h"
#include "frm_help.h"

#include "tavrelpd/app_state.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrelpd {

class PictureBox;

// The main window: the description box with its Apply, Help and Exit buttons. It owns the run's
// state, loads the three files as it opens, reports every outcome in its caption or in the box,
// and puts the data file back as it closes, which ends the program.
class frmTavrelPD : public QWidget {
    Q_OBJECT
public:
    frmTavrelPD();
    ~frmTavrelPD() override;

    frmHelp &Help() { return *frmHelp_; }
    const AppState &State() const { return state_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    void LoadFiles();
    void ApplyClicked();
    void ShowError(const QString &caption, qsizetype selStart, qsizetype selLength);
    void LogoDoubleClicked();

    AppState state_;
    std::unique_ptr<frmHelp> frmHelp_;
    EndOfRun endOfRun_;
    bool centred_ = false;

    PictureBox *picZovlogo_;
    QPushButton *bttnExit_;
    QPushButton *bttnApply_;
    QPushButton *bttnHelp_;
    QLineEdit *txtNewDscrptn_;
};

} // namespace tavrelpd
