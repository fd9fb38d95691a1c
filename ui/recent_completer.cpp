#include "recent_completer.h"

#include "window_frame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QTimer>

namespace tavrelpd {

namespace {

constexpr int kSaveAfterMs = 1000;

// The button of this window under a point of the screen, if one is.
QAbstractButton *ButtonAt(QPoint where, const QWidget &window) {
    for (QWidget *under = QApplication::widgetAt(where); under != nullptr;
         under = under->parentWidget()) {
        if (auto *button = qobject_cast<QAbstractButton *>(under)) {
            return button->window() == &window ? button : nullptr;
        }
    }
    return nullptr;
}

} // namespace

RecentCompleter::RecentCompleter(QLineEdit &box)
    : QObject(&box), box_(box), saveSoon_(new QTimer(this)) {
    saveSoon_->setSingleShot(true);
    saveSoon_->setInterval(kSaveAfterMs);
    connect(saveSoon_, &QTimer::timeout, this, &RecentCompleter::Save);
    box_.installEventFilter(this);
    // The list's own changes of the box's text are no edits.
    connect(&box_, &QLineEdit::textEdited, this,
            [this](const QString &typed) { beforeTheList_ = typed; });
}

RecentDescriptions &RecentCompleter::Recent() {
    if (recent_) {
        return *recent_;
    }
    recent_.emplace();
    completer_ = new QCompleter(new QStringListModel(recent_->Offered(), this), this);
    completer_->setObjectName(QStringLiteral("cmpRecent"));
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setModelSorting(QCompleter::UnsortedModel);
    completer_->setMaxVisibleItems(RecentDescriptions::kKept + 1);
    box_.setCompleter(completer_);
    // Seen before the completer's own filter, which would take them.
    completer_->popup()->installEventFilter(this);
    return *recent_;
}

RecentCompleter::~RecentCompleter() {
    if (saveSoon_->isActive()) {
        saveSoon_->stop();
        Save();
    }
}

void RecentCompleter::Add(const QString &description) {
    Recent().Add(description);
    Offered();
    saveSoon_->start();
}

void RecentCompleter::Forget() {
    Recent().Forget();
    Offered();
    saveSoon_->stop();
    Save();
}

bool RecentCompleter::eventFilter(QObject *watched, QEvent *event) {
    if (completer_ == nullptr) {
        if (event->type() == QEvent::Paint) {
            QTimer::singleShot(0, this, [this] { Recent(); });
        }
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        Recent();
    }
    QAbstractItemView &list = *completer_->popup();
    switch (event->type()) {
    case QEvent::KeyPress:
        return watched == &list ? ListKeyPressed(*static_cast<QKeyEvent *>(event))
                                : BoxKeyPressed(*static_cast<QKeyEvent *>(event));
    case QEvent::ShortcutOverride:
        // The window's own Escape (which closes the preview or the help) waits while the list
        // is open: Escape is the list's then.
        if (list.isVisible() && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
        return watched == &list && ListPressedOutside(*static_cast<QMouseEvent *>(event));
    case QEvent::Show:
        if (watched == &list) {
            beforeTheList_ = box_.text();
        }
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
        // The completer places the list under the box at each key; it goes below the window.
        // A hidden list is left where it is: the completer sizes it anew as an Apply adds to it,
        // and placing it asks the X server where the window's frame is, in several round trips.
        if (watched == &list && list.isVisible()) {
            if (const QPoint place = PlaceUnder(box_, list.size()); list.pos() != place) {
                list.move(place);
            }
        }
        return false;
    default:
        return false;
    }
}

bool RecentCompleter::BoxKeyPressed(const QKeyEvent &key) {
    if (key.key() != Qt::Key_Down || key.modifiers() != Qt::NoModifier) {
        return false;
    }
    Offer();
    return true;
}

// Enter applies what the box holds, the description picked in the list: the list closes first,
// so that the box takes the key as its own, and the list's change of the box's text is not undone
// as the list goes. Escape closes the list and takes back what it put in the box.
bool RecentCompleter::ListKeyPressed(QKeyEvent &key) {
    if (key.matches(QKeySequence::Cancel)) {
        completer_->popup()->hide();
        if (box_.text() != beforeTheList_) {
            box_.setText(beforeTheList_);
        }
        return true;
    }
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) {
        return false;
    }
    completer_->popup()->hide();
    QCoreApplication::sendEvent(&box_, &key);
    return true;
}

// The list holds the pointer while it is open, so a click beside it comes here: it closes the
// list, and one on a button of the window is that button's click, not lost to the list.
bool RecentCompleter::ListPressedOutside(const QMouseEvent &press) {
    QAbstractItemView &list = *completer_->popup();
    if (list.rect().contains(press.position().toPoint())) {
        return false;
    }
    list.hide();
    QAbstractButton *button = ButtonAt(press.globalPosition().toPoint(), *box_.window());
    if (press.button() == Qt::LeftButton && button != nullptr && button->isEnabled()) {
        button->click();
    }
    return true;
}

// Those that start as the box does before its selection (which typing replaces), or all of them;
// the first is in the box at once.
void RecentCompleter::Offer() {
    const QString text = box_.text();
    completer_->setCompletionPrefix(box_.hasSelectedText() ? text.left(box_.selectionStart())
                                                           : text);
    if (completer_->completionCount() == 0) {
        completer_->setCompletionPrefix(QString());
    }
    if (completer_->completionCount() > 0) {
        completer_->complete();
        // Selected as well as current, which the list may already have made it without a word.
        completer_->popup()->selectionModel()->setCurrentIndex(
            completer_->completionModel()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    }
}

void RecentCompleter::Offered() {
    static_cast<QStringListModel *>(completer_->model())->setStringList(recent_->Offered());
}

void RecentCompleter::Save() {
    if (!recent_->Save() && !toldNotRemembered_) {
        toldNotRemembered_ = true;
        emit notRemembered();
    }
}

} // namespace tavrelpd
