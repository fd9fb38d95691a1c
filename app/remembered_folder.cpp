/*
 * Keeps one folder path in the user's settings as raw bytes, so it need not be valid text. A
 * missing or empty value reads as no folder.
 */
#include "remembered_folder.h"

#include "user_settings.h"

#include <QByteArray>

namespace tavrelpd {
namespace {

const QString kFolderKey = QStringLiteral("folder");

} // namespace

std::optional<std::string> RememberedFolder() {
    const QByteArray folder = UserSettings().value(kFolderKey).toByteArray();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder.toStdString();
}

void RememberFolder(const std::string &folder) {
    // An unchanged folder is not written again, and one that cannot be written now is skipped.
    if (RememberedFolder() != folder && TrySettingsLock() == SettingsLock::Free) {
        UserSettings().setValue(kFolderKey, QByteArray::fromStdString(folder));
    }
}

} // namespace tavrelpd
