#pragma once

// What the window tests share: a working folder with the program's three files and the main
// window opened on it as the program opens it, controls found by their names as a user finds them
// by their places, and the colours of a dark desktop.

#include "frm_tavrelpd.h"
#include "help_tables.h"
#include "program_folder.h"
#include "qtest_printers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace tavrelpd::testing {

template <typename Control> Control *Find(const QWidget &window, const char *name) {
    auto *found = window.findChild<Control *>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no control %s", name);
    }
    return found;
}

// The palette of a dark desktop, as Fusion's dark scheme has it.
inline QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    return dark;
}

// The run behind a test's window: the folder's files read as a run reads them, each Apply made
// on its state, and the end that the test gives it.
class TestRun : public RunControl {
public:
    using End = std::function<bool()>;

    explicit TestRun(End end) : end_(std::move(end)) {
        loaded_.loaded = LoadDataFiles(state_, loaded_.readme);
    }

    ApplyOutcome Apply(std::string_view description) override {
        return ApplyDescription(state_, description);
    }
    SharedText DataText() const override { return state_.txtData; }
    bool UserEnds() override { return ended_ = end_(); }
    bool HasEnded() const override { return ended_; }

    AppState &State() { return state_; }
    LoadedFolder TakeLoaded() { return std::move(loaded_); }

private:
    End end_;
    AppState state_;
    LoadedFolder loaded_;
    bool ended_ = false;
};

// One test's folder and main window. A test class calls SetUp from its init() and TearDown from
// its cleanup(), and may change the folder's files between SetUp and Open.
class WindowFixture {
public:
    void SetUp() {
        scratch_ = std::make_unique<ScratchDirectory>();
        // Settings of the test's own, so that no test offers another's descriptions.
        qputenv("XDG_CONFIG_HOME", (scratch_->path() / "config").c_str());
        WriteProgramFolder();
        Module1::Reset();
    }

    void TearDown() {
        window_.reset();
        run_.reset();
        scratch_.reset();
        QApplication::setFont(QFont());
        QApplication::setPalette(QPalette());
    }

    // The files read, then the window made and shown, as at the program's start. By default
    // closing the window ends nothing; a test of the end passes the program's own end.
    frmTavrelPD &Open(TestRun::End end = [] { return true; }) {
        window_.reset();
        run_ = std::make_unique<TestRun>(std::move(end));
        window_ = std::make_unique<frmTavrelPD>(*run_, run_->TakeLoaded());
        window_->show();
        if (!QTest::qWaitForWindowActive(window_.get())) {
            qWarning("the main window did not become active");
        }
        return *window_;
    }

    frmTavrelPD &Window() { return *window_; }
    TestRun &Run() { return *run_; }
    const ScratchDirectory &Scratch() const { return *scratch_; }

    template <typename Control> Control *In(const char *name) {
        return Find<Control>(*window_, name);
    }
    QLineEdit *Box() { return In<QLineEdit>("txtNewDscrptn"); }
    QPushButton *ApplyButton() { return In<QPushButton>("bttnApply"); }
    QPushButton *ExitButton() { return In<QPushButton>("bttnExit"); }

    // Types over whatever the box holds and presses Apply, as a user does.
    void ApplyText(const QString &text) {
        Box()->setText(text);
        QTest::mouseClick(ApplyButton(), Qt::LeftButton);
    }

private:
    std::unique_ptr<ScratchDirectory> scratch_;
    std::unique_ptr<TestRun> run_;
    std::unique_ptr<frmTavrelPD> window_;
};

} // namespace tavrelpd::testing
