#include "displays.h"
#include "program_folder.h"
#include "started_processes.h"

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <optional>

#include <sys/prctl.h>

namespace tavrelpd {

namespace fs = std::filesystem;
using testing::ReadBytes;

const QString kMainWindow = QStringLiteral("^Tavrel Program Description$");
const QByteArray kStartUp = QByteArray::fromStdString(testing::kStartUpData);
constexpr int kWaitMs = 20000;

QByteArray AppliedData(const char *description) {
    return QByteArrayLiteral("; settings\r\ndescription=") + description + "\r\n";
}

// The whole program as the desktop's own clients meet it, on an X server of the test's own with
// a real window manager (openbox): a folder dropped through the X drag-and-drop protocol, the
// windows that the window manager places and stacks, and Orca, the screen reader, whose speech
// goes to a file. Each is driven from outside the program, by xdotool and the clients themselves.
class RealClientsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::ScratchDirectory> scratch_;
    std::unique_ptr<testing::XServer> server_;
    QProcess windowManager_;
    // Rows tagged so run on the bare X server, where the program is the only client, or under a
    // window manager that tells each window's frame only a while after it framed it, as KWin does
    // under Xwayland (a stand-in of the test's own); all others under openbox.
    static constexpr const char *kBareX = "bare X";
    static constexpr const char *kLateFrames = "frames told late";
    bool withWindowManager_ = true;
    QProcess program_;
    QProcessEnvironment environment_;

    fs::path Root() const { return scratch_->path(); }
    fs::path Folder(const char *name = "tavrel") const { return Root() / name; }
    static QString Path(const fs::path &path) { return QString::fromStdString(path.string()); }
    QByteArray DataFile(const char *folder = "tavrel") const {
        return QByteArray::fromStdString(ReadBytes(Folder(folder) / "tavrel.dat"));
    }

    // A client's standard output, once it has ended with status 0; none if it did not.
    std::optional<QByteArray> Client(const QString &program, const QStringList &arguments) const {
        QProcess client;
        client.setProcessEnvironment(environment_);
        client.start(program, arguments);
        if (!client.waitForFinished(kWaitMs) || client.exitStatus() != QProcess::NormalExit ||
            client.exitCode() != 0) {
            qWarning() << program << arguments << client.readAllStandardError();
            return std::nullopt;
        }
        return client.readAllStandardOutput();
    }
    std::optional<QByteArray> Xdotool(const QStringList &arguments) const {
        return Client(QStringLiteral("xdotool"), arguments);
    }

    // The program's visible window of this name, once it is mapped: the only program on the test's
    // X server. A window that goes while it is looked for, as the program starts anew in a
    // dropped folder, is looked for again; for a moment, one other than `other`, the window that
    // went, though the X server may give the new window the id of the old one, whose client's
    // ids it reuses.
    QString Window(const QString &name, const QString &other = {}) const {
        constexpr int kOtherWithinMs = 2000;
        QString found;
        const auto look = [&](const QString &notThis) {
            found = QString::fromLatin1(
                Xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                         QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
                    .value_or(QByteArray())
                    .split('\n')
                    .first());
            return !found.isEmpty() && found != notThis;
        };
        if (!other.isEmpty() && testing::Eventually([&] { return look(other); }, kOtherWithinMs)) {
            return found;
        }
        testing::Eventually([&] { return look(QString()); }, kWaitMs);
        return found;
    }

    // A window's frame on the screen, as the window manager drew it around the window.
    QRect Frame(const QString &window) const {
        const QString told = QString::fromLatin1(
            Client(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).value_or(""));
        const auto field = [&told](const char *name) {
            const QRegularExpression pattern(QString::fromLatin1(name) +
                                             QStringLiteral(":\\s+(-?\\d+)"));
            return pattern.match(told).captured(1).toInt();
        };
        QRect frame(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                    field("Height"));
        const QByteArray extents =
            Client(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")})
                .value_or(QByteArray());
        static const QRegularExpression sides(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
        if (const auto found = sides.match(QString::fromLatin1(extents)); found.hasMatch()) {
            frame.adjust(-found.captured(1).toInt(), -found.captured(3).toInt(),
                         found.captured(2).toInt(), found.captured(4).toInt());
        }
        return frame;
    }

    // Whether the window manager has told the window's frame.
    bool Framed(const QString &window) const {
        return Client(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")})
            .value_or(QByteArray())
            .contains(" = ");
    }

    // The top-level windows from the bottom of the stack to its top.
    QStringList Stacking() const {
        const QString told = QString::fromLatin1(
            Client(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                             QStringLiteral("_NET_CLIENT_LIST_STACKING")})
                .value_or(QByteArray()));
        QStringList windows;
        static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
        for (auto found = id.globalMatch(told); found.hasNext();) {
            windows << QString::number(found.next().captured().toUInt(nullptr, 16));
        }
        return windows;
    }

    void Start(const QStringList &wrapper = {}) {
        QVERIFY(testing::StartListed(program_, wrapper + QStringList{QStringLiteral(PROGRAM)},
                                     Path(Folder()), environment_, Path(Root() / "stderr")));
    }

    // Types into the description box of the main window, in place of its text, as the user does.
    void Type(const QString &window, const QString &text) {
        // Without a window manager no window is activated; the focus is given by hand.
        QVERIFY(Xdotool({withWindowManager_ ? QStringLiteral("windowactivate")
                                            : QStringLiteral("windowfocus"),
                         QStringLiteral("--sync"), window})
                    .has_value());
        Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
    }
    void TypeAndApply(const QString &window, const QString &text) {
        Type(window, text);
        Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    void Click(const QString &window, QPoint where, int times = 1) {
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                 QString::number(where.x()), QString::number(where.y()), QStringLiteral("click"),
                 QStringLiteral("--repeat"), QString::number(times), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
    }

    // A point of the main window given in twips, as its table places the controls.
    static QPoint Twips(int x, int y) { return {x / 15, y / 15}; }

    QRect Screen() const { return {0, 0, 1024, 768}; }

private slots:
    void initTestCase() { QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0); }

    void init() {
        scratch_ = std::make_unique<testing::ScratchDirectory>();
        for (const char *folder : {"tavrel", "state", "home", "config", "runtime"}) {
            fs::create_directory(Root() / folder);
        }
        fs::permissions(Root() / "runtime", fs::perms::owner_all);
        fs::current_path(Folder());
        testing::WriteProgramFolder();
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("XDG_STATE_HOME"), Path(Root() / "state"));
        environment_.insert(QStringLiteral("HOME"), Path(Root() / "home"));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(Root() / "config"));
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), Path(Root() / "home"));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(Root() / "runtime"));
        server_ = std::make_unique<testing::XServer>();
        TAVRELPD_NEED_DISPLAY(*server_, "Xvfb");
        server_->Enter(environment_);
        withWindowManager_ = qstrcmp(QTest::currentDataTag(), kBareX) != 0;
        if (!withWindowManager_) {
            return;
        }
        const bool lateFrames = qstrcmp(QTest::currentDataTag(), kLateFrames) == 0;
        windowManager_.setProcessEnvironment(environment_);
        windowManager_.setStandardErrorFile(Path(Root() / "window-manager"));
        // A busy machine's new X server may turn a client's first connection away: a window
        // manager that gave up for that is started again, a few times.
        bool named = false;
        for (int attempt = 0; attempt < 3 && !named; ++attempt) {
            if (lateFrames) {
                windowManager_.start(QStringLiteral("/usr/bin/python3"),
                                     {QStringLiteral(LATE_FRAMES_WM)});
            } else {
                windowManager_.start(QStringLiteral("openbox"), {});
            }
            QVERIFY2(windowManager_.waitForStarted(), "the window manager does not start");
            testing::StartedProcesses::Add(static_cast<pid_t>(windowManager_.processId()));
            // A window manager is there once it names itself on the root window.
            testing::Eventually(
                [&] {
                    named = Client(QStringLiteral("xprop"),
                                   {QStringLiteral("-root"),
                                    QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                .value_or(QByteArray())
                                .contains("window id");
                    return named || windowManager_.state() == QProcess::NotRunning;
                },
                kWaitMs);
        }
        QVERIFY2(named, ReadBytes(Root() / "window-manager").c_str());
    }

    void cleanup() {
        program_.terminate();
        program_.waitForFinished(kWaitMs);
        windowManager_.kill();
        windowManager_.waitForFinished();
        server_.reset();
        // Out of the scratch folder before it goes, so that the next row starts anywhere.
        fs::current_path(fs::temp_directory_path());
        scratch_.reset();
    }

    // A folder dropped from a file manager: the drop is finished as the protocol asks, the first
    // folder's data file is put back and the program goes on in the dropped one, its window where
    // it was.
    void aFolderDroppedFromAFileManager() {
        fs::create_directory(Folder("dropped"));
        fs::current_path(Folder("dropped"));
        testing::WriteProgramFolder();
        Start();
        const QString window = Window(kMainWindow);
        TypeAndApply(window, QStringLiteral("Hello"));
        QVERIFY(
            testing::Eventually([this] { return DataFile() == AppliedData("Hello"); }, kWaitMs));

        const QRect frame = Frame(window);
        const QPoint over = frame.center();
        QVERIFY2(Client(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(XDND_DROP), window, QString::number(over.x()),
                         QString::number(over.y()), Path(Folder("dropped"))})
                     .has_value(),
                 "the drop was not finished");
        QVERIFY(testing::Eventually([this] { return DataFile() == kStartUp; }, kWaitMs));
        // The window goes on where it was, not back at the centre.
        const QString again = Window(kMainWindow, window);
        QVERIFY2(testing::Eventually([&] { return Frame(again) == frame; }, kWaitMs),
                 qPrintable(QStringLiteral("%1,%2 then %3,%4")
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(Frame(again).x())
                                .arg(Frame(again).y())));
        TypeAndApply(again, QStringLiteral("Dropped"));
        QVERIFY(testing::Eventually(
            [this] { return DataFile("dropped") == AppliedData("Dropped"); }, kWaitMs));
        QCOMPARE(program_.state(), QProcess::Running);
    }

    // The help window opens beside the main window, wholly on the screen; either window comes
    // to the front when the user brings it there, and the logo stays in reach for its data view.
    // So it does under a window manager that tells no frame ahead of the window's mapping (as
    // openbox does, asked), and under one that tells it late, as KWin does, and with a frame of
    // other sizes than openbox's: the main window's frame is the measure, and the window is placed
    // anew once framed where it came over the main one. A main window whose frame was told ahead
    // is centred in it.
    void theHelpWindowUnderAWindowManager_data() {
        QTest::addColumn<bool>("framesToldAhead");
        QTest::newRow("frames told ahead") << true;
        QTest::newRow("frames told only once drawn") << false;
        QTest::newRow(kLateFrames) << false;
    }

    void theHelpWindowUnderAWindowManager() {
        QFETCH(bool, framesToldAhead);
        if (!framesToldAhead && qstrcmp(QTest::currentDataTag(), kLateFrames) != 0) {
            // The window manager's list of what it supports, without the request for frames.
            QVERIFY(
                Client(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"),
                        QStringLiteral(
                            "from Xlib import display, Xatom\n"
                            "d = display.Display(); r = d.screen().root\n"
                            "s = d.intern_atom('_NET_SUPPORTED')\n"
                            "q = d.intern_atom('_NET_REQUEST_FRAME_EXTENTS')\n"
                            "a = [x for x in r.get_full_property(s, Xatom.ATOM).value if x != q]\n"
                            "r.change_property(s, Xatom.ATOM, 32, a); d.sync()\n")}));
        }
        Start();
        const QString main = Window(kMainWindow);
        QVERIFY(Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main})
                    .has_value());
        Xdotool({QStringLiteral("key"), QStringLiteral("F1")});
        const QString help = Window(QStringLiteral("^Tavrel Program Description Quick Help$"));
        QVERIFY(!help.isEmpty());
        // Judged once the window manager has told both frames: before, a frame is not known.
        QVERIFY(testing::Eventually(
            [&] {
                return Framed(help) && Framed(main) && !Frame(help).intersects(Frame(main)) &&
                       Screen().contains(Frame(help));
            },
            kWaitMs));
        // Where the window manager told the main window's frame ahead, that frame is centred.
        if (framesToldAhead) {
            const QPoint off = Frame(main).center() - Screen().center();
            QVERIFY2(
                off.manhattanLength() <= 2,
                qPrintable(QStringLiteral("off the centre by %1, %2").arg(off.x()).arg(off.y())));
        }
        QVERIFY(Client(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), help, QStringLiteral("_NET_WM_STATE")})
                    .value_or(QByteArray())
                    .contains("_NET_WM_STATE_SKIP_TASKBAR"));
        // Both carry the program's icon, at the smallest size a desktop shows and the largest.
        for (const QString &window : {main, help}) {
            QVERIFY(testing::Eventually(
                [&] {
                    const QByteArray icon =
                        Client(QStringLiteral("xprop"),
                               {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")})
                            .value_or(QByteArray());
                    return icon.contains("(16 x 16)") && icon.contains("(128 x 128)");
                },
                kWaitMs));
        }

        Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
        QVERIFY(testing::Eventually([&] { return Stacking().last() == main; }, kWaitMs));
        Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), help});
        QVERIFY(testing::Eventually([&] { return Stacking().last() == help; }, kWaitMs));

        Click(main, Twips(3000 + 900, 120 + 450), 2);
        QVERIFY(testing::Eventually(
            [&] {
                return Xdotool({QStringLiteral("getwindowname"), help})
                    .value_or(QByteArray())
                    .startsWith("Tavrel Program Description: Viewing txtData");
            },
            kWaitMs));
    }

    // The recent descriptions' list, open as the user types, covers none of the window's
    // controls and takes no click or key meant for them: a click on Apply applies what the box
    // holds; Down and Enter in the list apply the description picked, which stays in the box;
    // Escape takes it back.
    void theRecentListTakesNoClickMeantForTheWindow_data() {
        QTest::addColumn<bool>("unused");
        QTest::newRow(kBareX) << false;
        QTest::newRow("openbox") << true;
    }

    void theRecentListTakesNoClickMeantForTheWindow() {
        const fs::path settings = Root() / "config" / "tavrelpd";
        fs::create_directory(settings);
        testing::WriteBytes(settings / "tavrelpd.conf",
                            "[General]\nrecentDescriptions=Hello World, Hello Moon\n");
        Start();
        const QString main = Window(kMainWindow);
        // The list is a window of the program's own beside its main window.
        const auto listOpen = [this] {
            return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--classname"), QStringLiteral("^tavrelpd$")})
                       .value_or(QByteArray())
                       .trimmed()
                       .split('\n')
                       .size() == 2;
        };
        Type(main, QStringLiteral("Hel"));
        QVERIFY(testing::Eventually(listOpen, kWaitMs));
        Click(main, Twips(3840 + 577, 1680 + 187));
        QVERIFY(testing::Eventually([&] { return DataFile() == AppliedData("Hel"); }, kWaitMs));
        QVERIFY(!listOpen());

        Type(main, QStringLiteral("Hello"));
        QVERIFY(testing::Eventually(listOpen, kWaitMs));
        Xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
        QVERIFY(
            testing::Eventually([&] { return DataFile() == AppliedData("Hello Moon"); }, kWaitMs));
        Xdotool({QStringLiteral("key"), QStringLiteral("End")});
        Xdotool({QStringLiteral("type"), QStringLiteral(" again")});
        Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(testing::Eventually([&] { return DataFile() == AppliedData("Hello Moon again"); },
                                    kWaitMs));

        // Escape closes the list, not the window's preview or help, and takes back what the list
        // put in the box.
        Type(main, QStringLiteral("Hello"));
        QVERIFY(testing::Eventually(listOpen, kWaitMs));
        Xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Escape")});
        QVERIFY(testing::Eventually([&] { return !listOpen(); }, kWaitMs));
        Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(testing::Eventually([&] { return DataFile() == AppliedData("Hello"); }, kWaitMs));
    }

    // The calculator preview, opened with the window at the screen's right edge, stays wholly on
    // the screen and leaves the buttons clear: a click on Apply applies.
    void thePreviewAtTheScreensEdge() {
        Start();
        const QString main = Window(kMainWindow);
        Xdotool({QStringLiteral("windowmove"), main, QString::number(Screen().width() - 340),
                 QStringLiteral("300")});
        QVERIFY(testing::Eventually([&] { return Frame(main).right() >= Screen().right() - 10; },
                                    kWaitMs));
        Type(main, QStringLiteral("Hello"));
        Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+p")});
        const QString preview = Window(QStringLiteral("^Calculator preview$"));
        QVERIFY(!preview.isEmpty());
        const QRect shown = Frame(preview);
        QVERIFY2(Screen().contains(shown) && !shown.intersects(Frame(main)),
                 qPrintable(QStringLiteral("preview at %1,%2 %3x%4")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())));
        Click(main, Twips(3840 + 577, 1680 + 187));
        QVERIFY(
            testing::Eventually([this] { return DataFile() == AppliedData("Hello"); }, kWaitMs));
    }

    // The help's page turn is told by the page's name.
    void orcaHearsTheHelpsPageTurn() {
        const fs::path spoken = Root() / "spoken";
        Start({QStringLiteral(WITH_ORCA), Path(spoken)});
        const QString main = Window(kMainWindow);
        const auto said = [&] { return QByteArray::fromStdString(ReadBytes(spoken)); };
        QVERIFY(testing::Eventually([&] { return said().contains("Screen reader on"); }, kWaitMs));
        QVERIFY(Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main}));
        Xdotool({QStringLiteral("key"), QStringLiteral("F1")});
        const QString help = Window(QStringLiteral("^Tavrel Program Description Quick Help$"));
        QVERIFY(!help.isEmpty());
        Click(help, Twips(120 + 547, 40 + 187)); // the Readme button

        QVERIFY2(testing::Eventually([&] { return said().contains("Readme page"); }, kWaitMs),
                 said().constData());
    }

    // The program's own message in the box is never judged as typing: after an Apply with a
    // template that lost its marker, Orca hears the outcome, and nothing of characters the shells
    // lack.
    void orcaHearsTheProgramsOwnMessageAsItsOwn() {
        testing::WriteBytes(Folder() / "TavrelPD.dat", "no marker\r\n");
        const fs::path spoken = Root() / "spoken";
        Start({QStringLiteral(WITH_ORCA), Path(spoken)});
        const QString main = Window(kMainWindow);
        const auto said = [&] { return QByteArray::fromStdString(ReadBytes(spoken)); };
        QVERIFY(testing::Eventually([&] { return said().contains("Screen reader on"); }, kWaitMs));
        Type(main, QStringLiteral("Hello"));
        Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY2(testing::Eventually([&] { return said().contains("the marker"); }, kWaitMs),
                 said().constData());
        QVERIFY2(!said().contains("shells lack"), said().constData());
    }

    // Orca speaks what the program announces: the reading as it crosses the line, an Apply
    // refused as too long, with its error caption, a good Apply, the preview's words as it opens,
    // and an end that cannot put the file back.
    void orcaSpeaksTheOutcomes() {
        const fs::path spoken = Root() / "spoken";
        const fs::path orcaLog = Root() / "orca-log";
        environment_.insert(QStringLiteral("TAVRELPD_ORCA_DEBUG"), Path(orcaLog));
        Start({QStringLiteral(WITH_ORCA), Path(spoken)});
        const QString main = Window(kMainWindow);
        const auto said = [&] { return QByteArray::fromStdString(ReadBytes(spoken)); };
        const auto heard = [&](const char *words) {
            if (testing::Eventually([&] { return said().contains(words); }, kWaitMs)) {
                return true;
            }
            qWarning().noquote() << "Orca said:\n" << said();
            return false;
        };
        // Orca stops speaking at each key it is told of, and a busy Orca is told of keys late: a
        // key whose answer is listened for comes once Orca has taken the keys before it, as its
        // own log of the keys it has taken says (the modifiers held with them too; of a key that
        // the program takes as a shortcut, Orca is told of the modifier alone).
        const auto taken = [&](const QByteArray &key = {}) {
            return QByteArray::fromStdString(ReadBytes(orcaLog))
                .count("^^^^^ PROCESS ATSPI_KEY_PRESSED_EVENT: " +
                       (key.isEmpty() ? QByteArray() : "'" + key + "'"));
        };
        const auto takes = [&](qsizetype count, const QByteArray &key = {}) {
            return testing::Eventually([&] { return taken(key) >= count; }, kWaitMs);
        };
        const auto press = [&](const QString &keys, qsizetype presses) {
            const qsizetype before = taken();
            Xdotool({QStringLiteral("key"), keys});
            return takes(before + presses);
        };
        Type(main, QString(16, QLatin1Char('W')));
        QVERIFY(takes(16, "W"));
        // The reading is told as it crosses a line, not at each key: at most once, as the sample
        // text gave way to the first W (a busy Orca may cut that one short with the next key).
        QVERIFY2(said().count("of 100 width units") <= 1, said().constData());
        Xdotool({QStringLiteral("type"), QStringLiteral("W")}); // this one crosses the line
        QVERIFY(heard("102 of 100 width units: too wide."));
        QVERIFY(press(QStringLiteral("Return"), 1));
        QVERIFY(heard("Description too long"));
        QVERIFY(heard("Not applied: the description is wider than 100 units"));
        const qsizetype typedO = taken("o");
        Type(main, QStringLiteral("Hello"));
        QVERIFY(takes(typedO + 1, "o"));
        QVERIFY(press(QStringLiteral("Return"), 1));
        QVERIFY(heard("Applied: Tavrel's next program carries the description."));
        QCOMPARE(DataFile(), AppliedData("Hello"));
        QVERIFY(press(QStringLiteral("ctrl+p"), 1));
        QVERIFY(heard("Calculator preview: fits"));
        // An end that cannot put the file back keeps the window, and says so.
        fs::remove(Folder() / "tavrel.dat");
        fs::create_directory(Folder() / "tavrel.dat");
        QVERIFY(press(QStringLiteral("ctrl+q"), 1));
        QVERIFY(heard("Cannot write 'tavrel.dat'"));
        Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}); // saves it elsewhere, and ends
        QVERIFY(program_.waitForFinished(kWaitMs));
    }
};

} // namespace tavrelpd

QTEST_GUILESS_MAIN(tavrelpd::RealClientsTest)
#include "test_real_clients.moc"
