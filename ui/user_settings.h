#pragma once

#include <QSettings>

namespace tavrelpd {

// The user's settings of the program: $XDG_CONFIG_HOME/tavrelpd/tavrelpd.conf.
QSettings UserSettings();

// Whether the settings may be written now. QSettings waits for its lock without end, and takes a
// lock file that a killed copy left empty for a live copy's for half a minute, the window frozen
// all the while. So the lock is tried first, without waiting, an empty one older than a moment
// taken for one left behind; where it is held, the settings are written another time.
enum class SettingsLock { Free, Held, Unwritable };
SettingsLock TrySettingsLock();

} // namespace tavrelpd
