#include "recent_completer.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QTimer>

namespace tavrelpd {

namespace {

constexpr int kSaveAfterMs = 1000;

} // namespace

RecentCompleter::RecentCompleter(QLineEdit &box)
    : QObject(&box), box_(box),
      completer_(new QCompleter(new QStringListModel(recent_.List(), this), this)),
      saveSoon_(new QTimer(this)) {
    saveSoon_->setSingleShot(true);
    saveSoon_->setInterval(kSaveAfterMs);
    connect(saveSoon_, &QTimer::timeout, this, &RecentCompleter::Save);
    completer_->setObjectName(QStringLiteral("cmpRecent"));
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setModelSorting(QCompleter::UnsortedModel);
    completer_->setMaxVisibleItems(RecentDescriptions::kKept);
    box_.setCompleter(completer_);
    box_.installEventFilter(this);
}

RecentCompleter::~RecentCompleter() {
    if (saveSoon_->isActive()) {
        saveSoon_->stop();
        Save();
    }
}

void RecentCompleter::Add(const QString &description) {
    recent_.Add(description);
    Offered();
    saveSoon_->start();
}

void RecentCompleter::Forget() {
    recent_.Forget();
    Offered();
    saveSoon_->stop();
    Save();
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

void RecentCompleter::Offered() {
    static_cast<QStringListModel *>(completer_->model())->setStringList(recent_.List());
}

void RecentCompleter::Save() {
    if (!recent_.Save() && !toldNotRemembered_) {
        toldNotRemembered_ = true;
        emit notRemembered();
    }
}

} // namespace tavrelpd
