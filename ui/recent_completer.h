#pragma once

#include "recent_descriptions.h"

#include <QObject>

#include <optional>

class QCompleter;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QTimer;

namespace tavrelpd {

// The descriptions applied before, offered in the box as the user types their start, most recent
// first, and all of them (or those that start as the box does) at Down, the first of them taken at
// once. The list opens below the window, over none of its controls, and takes no click or key
// meant for them: Enter in it applies what it put in the box, Escape takes that back, a click on a
// button beside it is that button's. The list is made once the box is first drawn, off the
// start's way (the settings are read then), or at its first use, if that comes sooner.
class RecentCompleter : public QObject {
    Q_OBJECT
public:
    explicit RecentCompleter(QLineEdit &box);
    // What is still to be saved is saved as the window goes.
    ~RecentCompleter() override;

    bool Any() { return !Recent().List().isEmpty(); }
    // A description applied, offered first from now on, and saved a moment later, off the
    // Apply's way (the settings' writes sync the disk three times); all of them forgotten, at once.
    void Add(const QString &description);
    void Forget();

signals:
    // The settings could not be written, so no description is remembered for the next runs;
    // told once.
    void notRemembered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RecentDescriptions &Recent();
    bool BoxKeyPressed(const QKeyEvent &key);
    bool ListKeyPressed(QKeyEvent &key);
    bool ListPressedOutside(const QMouseEvent &press);
    void Offer();
    void Offered();
    void Save();

    QLineEdit &box_;
    std::optional<RecentDescriptions> recent_;
    QCompleter *completer_ = nullptr;
    QTimer *saveSoon_;
    QString beforeTheList_; // the box's text as the user last left it, before the list's own
    bool toldNotRemembered_ = false;
};

} // namespace tavrelpd
