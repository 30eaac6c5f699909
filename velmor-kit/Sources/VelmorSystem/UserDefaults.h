#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace Velmor {

// The user's defaults: one INI file per application, $XDG_CONFIG_HOME/<app>/<app>.conf, where <app> is
// the application name. Values written here survive launches; the file is guarded as SettingsFile says.
namespace UserDefaults {
std::unique_ptr<QSettings> open();
bool boolForKey(const QString& key);
void setBool(bool value, const QString& key);
} // namespace UserDefaults

} // namespace Velmor
