#include "announcer.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QWidget>

namespace tavrelpd {
namespace {

const QString kObjectPaths = QStringLiteral("/org/a11y/atspi/accessible/");

// Orca speaks the changes of the object in focus only, and the window's when nothing has it.
QWidget *ObjectInFocus() {
    QWidget *focused = QApplication::focusWidget();
    return focused != nullptr ? focused : QApplication::activeWindow();
}

} // namespace

// Qt 6.4's AT-SPI bridge tells of a changed description with the object itself as the event's
// data where AT-SPI wants the new text, and Orca drops it unspoken ("bad content sent to
// speak()"). So an announcement goes out as that same event with the text as its data, on the
// bridge's own D-Bus connection ("a11y") and under Qt's own path for the object, so that it comes
// from the object the screen reader knows.
void Announce(const QString &text) {
    QWidget *source = ObjectInFocus();
    QDBusConnection bridge(QStringLiteral("a11y"));
    if (!QAccessible::isActive() || source == nullptr || !bridge.isConnected()) {
        return;
    }
    QAccessibleInterface *object = QAccessible::queryAccessibleInterface(source);
    if (object == nullptr) {
        return;
    }
    QDBusMessage event = QDBusMessage::createSignal(
        kObjectPaths + QString::number(QAccessible::uniqueId(object)),
        QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    QDBusArgument application;
    application.beginStructure();
    application << bridge.baseService() << QDBusObjectPath(kObjectPaths + QStringLiteral("root"));
    application.endStructure();
    event << QStringLiteral("accessible-description") << 0 << 0
          << QVariant::fromValue(QDBusVariant(text)) << QVariant::fromValue(application);
    bridge.send(event);
}

} // namespace tavrelpd
