/*
 * Settings and their lock file share one path, so the trial lock meets the one QSettings takes.
 */
#include "user_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace tavrelpd {
namespace {

QString SettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tavrelpd/tavrelpd.conf");
}

} // namespace

QSettings UserSettings() {
    return QSettings(SettingsFile(), QSettings::IniFormat);
}

SettingsLock TrySettingsLock() {
    constexpr int kLeftBehindAfterMs = 1000;
    // The lock file cannot be created in a folder that does not exist.
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QLockFile lock(SettingsFile() + QStringLiteral(".lock"));
    lock.setStaleLockTime(kLeftBehindAfterMs);
    if (lock.tryLock(0)) {
        // The lock is released on return, so this describes only the moment of the trial.
        return SettingsLock::Free;
    }
    return lock.error() == QLockFile::LockFailedError ? SettingsLock::Held
                                                      : SettingsLock::Unwritable;
}

} // namespace tavrelpd
