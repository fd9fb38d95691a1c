#include "recent_descriptions.h"

#include "user_settings.h"

namespace tavrelpd {
namespace {

const QString kRecentKey = QStringLiteral("recentDescriptions");

} // namespace

RecentDescriptions::RecentDescriptions()
    : list_(UserSettings().value(kRecentKey).toStringList().mid(0, kKept)) {}

QStringList RecentDescriptions::Offered() const {
    QStringList offered = list_;
    if (const QString next = list_.isEmpty() ? QString() : NextNumbered(list_.first());
        !next.isEmpty()) {
        offered.removeAll(next);
        offered.prepend(next);
    }
    return offered;
}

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

// Counted up digit by digit from the end, as by hand, so that a number of any length carries.
QString NextNumbered(const QString &description) {
    qsizetype digit = description.size();
    while (digit > 0 && description.at(digit - 1) >= QLatin1Char('0') &&
           description.at(digit - 1) <= QLatin1Char('9')) {
        --digit;
    }
    if (digit == description.size()) {
        return {};
    }
    QString next = description;
    qsizetype at = next.size() - 1;
    while (at >= digit && next.at(at) == QLatin1Char('9')) {
        next[at--] = QLatin1Char('0');
    }
    if (at >= digit) {
        next[at] = QChar(next.at(at).unicode() + 1);
    } else {
        next.insert(digit, QLatin1Char('1'));
    }
    return next;
}

} // namespace tavrelpd
