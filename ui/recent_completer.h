#pragma once

#include "recent_descriptions.h"

#include <QObject>

class QCompleter;
class QLineEdit;

namespace tavrelpd {

// The descriptions applied before, offered in the box as the user types their start, most recent
// first, and all of them (or those that start as the box does) at Down.
class RecentCompleter : public QObject {
    Q_OBJECT
public:
    explicit RecentCompleter(QLineEdit &box);

    bool Any() const { return !recent_.List().isEmpty(); }
    // A description applied, offered first from now on; and all of them forgotten.
    void Add(const QString &description);
    void Forget();

signals:
    // The settings could not be written, so no description is remembered for the next runs;
    // told once.
    void notRemembered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Offer();
    void Saved(bool saved);

    QLineEdit &box_;
    RecentDescriptions recent_;
    QCompleter *completer_;
    bool toldNotRemembered_ = false;
};

} // namespace tavrelpd
