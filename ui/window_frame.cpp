#include "window_frame.h"

#include "twips.h"
#include "x11.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tavrelpd {
namespace {

// The frame that an X11 window manager said, in _NET_FRAME_EXTENTS, it will put around a window
// not yet shown: left, right, top and bottom, in device pixels; none where it has not said yet.
std::optional<QMargins> ToldFrameExtents(const QWidget &window) {
    xcb_connection_t *connection = X11Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const xcb_atom_t extents = X11Atom(connection, "_NET_FRAME_EXTENTS");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), extents,
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::optional<QMargins> margins;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto *sides = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        margins = QMargins{static_cast<int>(sides[0]), static_cast<int>(sides[2]),
                           static_cast<int>(sides[1]), static_cast<int>(sides[3])};
    }
    std::free(reply);
    return margins;
}

QMargins InLogicalPixels(const QMargins &device, const QWidget &window) {
    const qreal scale = window.devicePixelRatioF();
    return QMargins(qRound(device.left() / scale), qRound(device.top() / scale),
                    qRound(device.right() / scale), qRound(device.bottom() / scale));
}

// What asking for a frame takes: the request, the window manager's list of what it answers, and
// where it tells the frame.
constexpr std::initializer_list<const char *> kFrameAtoms = {
    "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTED", "_NET_FRAME_EXTENTS"};

// A window's question to its window manager, what frame it will put around the window, asked in
// steps that each take what the X server answered to the last, long since, and none waits: the
// atoms, then the question with whether the window manager answers such questions.
class FrameExtentsAsked : public QObject {
public:
    FrameExtentsAsked(QWidget &window, xcb_connection_t *connection)
        : QObject(&window), window_(window), connection_(connection) {
        AskForX11Atoms(connection, kFrameAtoms);
    }
    ~FrameExtentsAsked() override {
        if (answersAsked_) {
            xcb_discard_reply(connection_, answersAsked_->sequence);
        }
    }
    FrameExtentsAsked(const FrameExtentsAsked &) = delete;
    FrameExtentsAsked &operator=(const FrameExtentsAsked &) = delete;

    // Sent once; a window manager that has no such questions lets it pass.
    void Send() {
        if (sent_) {
            return;
        }
        sent_ = true;
        const std::vector<xcb_atom_t> atoms = X11Atoms(connection_, kFrameAtoms);
        const xcb_window_t root = X11Root(connection_);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = static_cast<xcb_window_t>(window_.winId());
        message.type = atoms[0];
        xcb_send_event(connection_, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&message));
        answersAsked_ = xcb_get_property(connection_, 0, root, atoms[1], XCB_ATOM_ATOM, 0, 1024);
        request_ = atoms[0];
        xcb_flush(connection_);
    }

    // Whether the window manager says, in _NET_SUPPORTED, that it answers the question.
    bool WillBeAnswered() {
        Send();
        if (answersAsked_) {
            xcb_get_property_reply_t *reply =
                xcb_get_property_reply(connection_, *answersAsked_, nullptr);
            answersAsked_.reset();
            if (reply != nullptr && reply->format == 32) {
                const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
                const auto *end = atoms + xcb_get_property_value_length(reply) / 4;
                answered_ = std::find(atoms, end, request_) != end;
            }
            std::free(reply);
        }
        return answered_;
    }

private:
    QWidget &window_;
    xcb_connection_t *connection_;
    bool sent_ = false;
    xcb_atom_t request_ = XCB_ATOM_NONE;
    std::optional<xcb_get_property_cookie_t> answersAsked_;
    bool answered_ = false;
};

FrameExtentsAsked *FrameExtentsAskedOf(const QWidget &window) {
    for (QObject *child : window.children()) {
        if (auto *asked = dynamic_cast<FrameExtentsAsked *>(child)) {
            return asked;
        }
    }
    return nullptr;
}

// The frame extents once told: at once for a window that asked well before its showing, within
// a moment for one shown as soon as made. A window that could not ask is not waited for, nor one
// whose window manager does not answer.
QMargins AwaitFrameExtents(QWidget &window) {
    FrameExtentsAsked *asked = FrameExtentsAskedOf(window);
    if (asked == nullptr || !asked->WillBeAnswered()) {
        return {};
    }
    const QDeadlineTimer deadline(100);
    std::optional<QMargins> told = ToldFrameExtents(window);
    while (!told && !deadline.hasExpired()) {
        QThread::msleep(1);
        told = ToldFrameExtents(window);
    }
    return told.value_or(QMargins());
}

// The margins of a window's frame in device-independent pixels, as the window manager said it
// will put them around the window, for Qt knows them only once the window is framed.
QMargins ExpectedFrameMargins(QWidget &window) {
    return InLogicalPixels(AwaitFrameExtents(window), window);
}

// A window is a frame to a screen reader, named by its caption, not a filler.
QAccessibleInterface *AccessibleWindow(const QString &, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget != nullptr && widget->isWindow() && widget->property("tavrelpdWindow").toBool()) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

// The frame of a window already framed, as the window manager drew it; none before. Where the
// window manager says it of a window shown, that is the measure: Qt may have measured the frame
// before a window manager that frames late had framed the window, and keep that measure.
QMargins RealFrameMargins(const QWidget &window) {
    if (window.isVisible()) {
        if (const std::optional<QMargins> told = ToldFrameExtents(window)) {
            return InLogicalPixels(*told, window);
        }
    }
    const QWindow *handle = window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

// A window being shown has no frame of its own yet, and asking the X server for one (the
// window manager's word, then the window's place in the tree of windows) waits for each answer.
bool IsMapped(const QWidget &window) {
    const QWindow *handle = window.windowHandle();
    return handle != nullptr && handle->isExposed();
}

// A window's frame on the screen, as drawn, or the window itself where it has none yet.
QRect FrameOf(const QWidget &window) {
    return window.geometry().marginsAdded(RealFrameMargins(window));
}

// The frame a window has, or the one to come for a window not yet framed: as the window manager
// said it will be, or, where it has not said, as the frame of `like`, a window it framed already,
// is. The window is placed by its own geometry, within the frame, so that Qt's own measure of a
// frame, which a window manager that frames late leaves behind, plays no part.
class Frame {
public:
    explicit Frame(QWidget &window, const QWidget *like = nullptr) : window_(window) {
        if (IsMapped(window)) {
            margins_ = RealFrameMargins(window);
        }
        if (margins_.isNull()) {
            margins_ = ExpectedFrameMargins(window);
        }
        if (margins_.isNull() && like != nullptr) {
            margins_ = RealFrameMargins(*like);
        }
    }
    QSize Size() const { return QRect(QPoint(), window_.size()).marginsAdded(margins_).size(); }
    void MoveTo(QPoint topLeft) {
        window_.setGeometry(
            QRect(topLeft + QPoint(margins_.left(), margins_.top()), window_.size()));
    }

private:
    QWidget &window_;
    QMargins margins_;
};

// A Wayland compositor places windows itself, and a program may not.
const QScreen *ScreenToPlaceOn(const QWidget &window) {
    const QScreen *screen = window.screen() ? window.screen() : QApplication::primaryScreen();
    return QGuiApplication::platformName() == QLatin1String("wayland") ? nullptr : screen;
}

} // namespace

void SetUpFixedWindow(QWidget &window, Qt::WindowType type, int widthTwips, int heightTwips,
                      const QString &caption) {
    static const bool factory = (QAccessible::installFactory(AccessibleWindow), true);
    (void)factory;
    window.setProperty("tavrelpdWindow", true);
    window.setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    window.setFixedSize(TwipsSize(widthTwips, heightTwips));
    window.setWindowTitle(caption);
}

void StartAskingForFrameExtents(QWidget &window) {
    xcb_connection_t *connection = X11Connection();
    if (connection != nullptr && FrameExtentsAskedOf(window) == nullptr) {
        new FrameExtentsAsked(window, connection);
    }
}

// Asked with _NET_REQUEST_FRAME_EXTENTS as the window is made; the window manager answers at
// once, so the answer is there by the window's first showing, which never waits for it.
void AskForFrameExtents(QWidget &window) {
    StartAskingForFrameExtents(window);
    if (FrameExtentsAsked *asked = FrameExtentsAskedOf(window)) {
        asked->Send();
    }
}

void CentreOnScreen(QWidget &window) {
    const QScreen *screen = ScreenToPlaceOn(window);
    if (screen == nullptr) {
        return;
    }
    Frame frame(window);
    QRect place(QPoint(), frame.Size());
    place.moveCenter(screen->availableGeometry().center());
    frame.MoveTo(place.topLeft());
}

// Beside the owner, then below, left or above it: the first place wholly on the screen. Where
// none is, the window is centred, as the owner itself was.
void PlaceBeside(QWidget &window, const QWidget &owner) {
    const QScreen *screen = ScreenToPlaceOn(owner);
    if (screen == nullptr) {
        return;
    }
    const QRect room = screen->availableGeometry();
    const QRect by = FrameOf(owner);
    Frame frame(window, &owner);
    const QSize size = frame.Size();
    for (const QPoint place : {QPoint(by.right() + 1, by.top()), QPoint(by.left(), by.bottom() + 1),
                               QPoint(by.left() - size.width(), by.top()),
                               QPoint(by.left(), by.top() - size.height())}) {
        if (room.contains(QRect(place, size))) {
            frame.MoveTo(place);
            return;
        }
    }
    CentreOnScreen(window);
}

// Looks again once the window manager has framed the window: a frame other than the one allowed
// for (one told late, or not as drawn) may have brought it over its owner, and it is placed
// anew, once.
void PlaceBesideOnceFramed(QWidget &window, const QWidget &owner) {
    constexpr int kLookEveryMs = 20;
    constexpr int kLookAtMost = 100;
    PlaceBeside(window, owner);
    auto *look = new QTimer(&window);
    look->setInterval(kLookEveryMs);
    QObject::connect(look, &QTimer::timeout, &window,
                     [&window, &owner, look, left = kLookAtMost]() mutable {
                         if (RealFrameMargins(window).isNull() && --left > 0) {
                             return;
                         }
                         look->deleteLater();
                         look->stop();
                         if (FrameOf(window).intersects(FrameOf(owner))) {
                             PlaceBeside(window, owner);
                         }
                     });
    look->start();
}

QPoint PlaceUnder(const QWidget &control, QSize size) {
    const QWidget &window = *control.window();
    const QRect frame = FrameOf(window);
    const QRect screen = window.screen()->availableGeometry();
    int y = frame.bottom() + 1;
    if (y + size.height() > screen.bottom() + 1) {
        y = frame.top() - size.height();
    }
    const int x = control.mapToGlobal(QPoint(0, 0)).x();
    return {
        std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())),
        std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()))};
}

// A window of the program's own that the taskbar and the pager show as part of the main one's.
// Set before the window is first mapped, when a window manager reads it; Qt keeps it then.
void KeepOffTheTaskbar(QWidget &window) {
    xcb_connection_t *connection = X11Connection();
    if (connection == nullptr) {
        return;
    }
    const xcb_atom_t states[] = {X11Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 X11Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window.winId()),
                        X11Atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(connection);
}

} // namespace tavrelpd
