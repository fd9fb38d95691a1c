#include "recent_completer.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

namespace tavrelpd {

RecentCompleter::RecentCompleter(QLineEdit &box)
    : QObject(&box), box_(box),
      completer_(new QCompleter(new QStringListModel(recent_.List(), this), this)) {
    completer_->setObjectName(QStringLiteral("cmpRecent"));
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setModelSorting(QCompleter::UnsortedModel);
    completer_->setMaxVisibleItems(RecentDescriptions::kKept);
    box_.setCompleter(completer_);
    box_.installEventFilter(this);
}

void RecentCompleter::Add(const QString &description) {
    Saved(recent_.Add(description));
}

void RecentCompleter::Forget() {
    Saved(recent_.Forget());
}

bool RecentCompleter::eventFilter(QObject *, QEvent *event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        Offer();
        return true;
    }
    return false;
}

// Those that start as the box does, or all of them.
void RecentCompleter::Offer() {
    completer_->setCompletionPrefix(box_.text());
    if (completer_->completionCount() == 0) {
        completer_->setCompletionPrefix(QString());
    }
    if (completer_->completionCount() > 0) {
        completer_->complete();
    }
}

void RecentCompleter::Saved(bool saved) {
    static_cast<QStringListModel *>(completer_->model())->setStringList(recent_.List());
    if (!saved && !toldNotRemembered_) {
        toldNotRemembered_ = true;
        emit notRemembered();
    }
}

} // namespace tavrelpd
