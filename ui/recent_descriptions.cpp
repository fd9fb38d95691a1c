#include "recent_descriptions.h"

#include "user_settings.h"

namespace tavrelpd {
namespace {

const QString kRecentKey = QStringLiteral("recentDescriptions");

} // namespace

RecentDescriptions::RecentDescriptions()
    : list_(UserSettings().value(kRecentKey).toStringList().mid(0, kKept)) {}

void RecentDescriptions::Add(const QString &description) {
    list_.removeAll(description);
    list_.prepend(description);
    list_ = list_.mid(0, kKept);
}

void RecentDescriptions::Forget() {
    list_.clear();
}

// A lock that another copy holds for a moment is no failure: the list goes with the next change.
bool RecentDescriptions::Save() const {
    if (const SettingsLock lock = TrySettingsLock(); lock != SettingsLock::Free) {
        return lock == SettingsLock::Held;
    }
    QSettings settings = UserSettings();
    if (list_.isEmpty()) {
        settings.remove(kRecentKey);
    } else {
        settings.setValue(kRecentKey, list_);
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace tavrelpd
