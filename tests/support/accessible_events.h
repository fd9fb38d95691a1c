#pragma once

// What a screen reader is told. Qt sends its accessibility events only while a screen reader is
// listening, so a test that wants to hear them says that one is, on whatever platform it runs.

#include <QAccessible>
#include <QList>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <utility>

namespace tavrelpd::testing {

class AccessibleEvents {
public:
    using Heard = std::pair<QAccessible::Event, QObject *>;

    AccessibleEvents() {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        previous_ = QAccessible::installUpdateHandler(Record);
        Clear();
    }
    ~AccessibleEvents() { QAccessible::installUpdateHandler(previous_); }
    AccessibleEvents(const AccessibleEvents &) = delete;
    AccessibleEvents &operator=(const AccessibleEvents &) = delete;

    // Forgets what was heard so far.
    void Clear() { All().clear(); }
    bool Contains(QAccessible::Event event, QObject *object) const {
        return All().contains(Heard{event, object});
    }

private:
    static QList<Heard> &All() {
        static QList<Heard> heard;
        return heard;
    }
    static void Record(QAccessibleEvent *event) { All().append({event->type(), event->object()}); }

    QAccessible::UpdateHandler previous_ = nullptr;
};

} // namespace tavrelpd::testing
