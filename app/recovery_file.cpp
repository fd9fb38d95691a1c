/*
 * Writes the start-up content to a new file in the state folder and returns its path, or the
 * reason it could not. The folder is made first, then a free name is found, and QSaveFile puts the
 * file under that name only once it is whole.
 */
#include "recovery_file.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

namespace tavrelpd {
namespace {

QString StateFolder() {
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or relative XDG_STATE_HOME is not an absolute path, so both fall back to the home
    // folder.
    const QString base = QDir::isAbsolutePath(configured)
                             ? configured
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tavrelpd");
}

// The working folder's path with its slashes made into dashes, and the time to the second.
QString RecoveryName() {
    // A working folder of /srv/tavrel becomes "-srv-tavrel" in the name.
    QString folder = QDir::currentPath();
    folder.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("tavrel.dat%1-%2")
        .arg(folder, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace

std::variant<Saved, NotSaved> SaveRecoveryFile(std::string_view startUpContent) {
    const QString folder = StateFolder();
    if (!QDir().mkpath(folder)) {
        return NotSaved{QStringLiteral("cannot make the folder %1").arg(folder)};
    }
    QString path = folder + QLatin1Char('/') + RecoveryName();
    // Two saves within one second would share a name, so the second ends in "-2" and the third in
    // "-3".
    for (int copy = 2; QFile::exists(path); ++copy) {
        path = folder + QLatin1Char('/') + RecoveryName() + QStringLiteral("-%1").arg(copy);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(startUpContent.data(), qint64(startUpContent.size())) !=
            qint64(startUpContent.size()) ||
        !file.commit()) {
        return NotSaved{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    }
    return Saved{path};
}

} // namespace tavrelpd
