#pragma once

#include "tavrelpd/shared_text.h"

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrelpd {

// A read-only text box whose text is an 8-bit data text. Each byte shows as the Latin-1
// character of its value, so no file is ever rejected as bad UTF-8, and line ends show as
// breaks; text() gives back the bytes exactly.
class HelpTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit HelpTextBox(QWidget *parent);
    void setText(std::string_view text);
    const std::string &text() const { return text_; }

private:
    std::string text_;
};

// Shows the version, the licence and what the program is for, over `parent`.
void ShowAbout(QWidget &parent);

// The size shown beside a page: a space, n in decimal, then " Kb".
QString SizeText(std::size_t n);

// The help window: the quick help and the readme on alternate toggles, and the data view that the
// main window's logo opens. Closing only hides it; page, captions and counter survive.
class frmHelp : public QWidget {
    Q_OBJECT
public:
    // Shown beside `owner`, the main window, where there is one.
    explicit frmHelp(const QWidget *owner = nullptr);

    void ShowHelp();
    void ToggleHelp();
    void EnterDataView(const SharedText &text);
    void RefreshDataView(const SharedText &text);
    void CloseHelp();

    // Without a readme there is only the quick help to show.
    void DisableToggle();
    bool InDataView() const { return blnPicZovlogoDblClicked_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowPage(std::string_view text, std::size_t size);

    const QWidget *owner_;
    QPushButton *bttnToggleHelp_;
    QLineEdit *txtFilesize_;
    QPushButton *bttnExitHelp_;
    HelpTextBox *txtHelpText_;
    QLabel *lblSizeIndic_;
    int intModOp_ = 0;
    bool blnPicZovlogoDblClicked_ = false; // the page shown is the data view
};

// Fills the help tables' readme and quick-help entries, all but the readme text itself, which
// the start-up load reads into strHelpTexts(1). The window itself need not exist yet.
void InitHelpTables();

} // namespace tavrelpd
