#include "remembered_folder.h"

#include <QByteArray>
#include <QSettings>
#include <QStandardPaths>

namespace tavrelpd {
namespace {

const QString kFolderKey = QStringLiteral("folder");

QSettings Settings() {
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/tavrelpd/tavrelpd.conf"),
                     QSettings::IniFormat);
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
    if (RememberedFolder() != folder) {
        Settings().setValue(kFolderKey, QByteArray::fromStdString(folder));
    }
}

} // namespace tavrelpd
