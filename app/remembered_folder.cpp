#include "remembered_folder.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

namespace tavrelpd {
namespace {

const QString kFolderKey = QStringLiteral("folder");

QString SettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tavrelpd/tavrelpd.conf");
}

QSettings Settings() {
    return QSettings(SettingsFile(), QSettings::IniFormat);
}

// QSettings waits for its lock without end, and takes a lock file that a killed copy left empty
// for a live copy's for half a minute, the window frozen all the while. So the lock is tried
// first, without waiting, an empty one older than a moment taken for one left behind; where it
// is held, the folder is remembered another time.
bool SettingsFree() {
    constexpr int kLeftBehindAfterMs = 1000;
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QLockFile lock(SettingsFile() + QStringLiteral(".lock"));
    lock.setStaleLockTime(kLeftBehindAfterMs);
    return lock.tryLock(0);
}

} // namespace

std::optional<std::string> RememberedFolder() {
    const QByteArray folder = Settings().value(kFolderKey).toByteArray();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder.toStdString();
}

void RememberFolder(const std::string &folder) {
    if (RememberedFolder() != folder && SettingsFree()) {
        Settings().setValue(kFolderKey, QByteArray::fromStdString(folder));
    }
}

} // namespace tavrelpd
