#pragma once

#include "VelmorSettingsUI/SettingsSectionInfo.h"

#include <QList>
#include <QString>

#include <optional>

namespace Pellorin {

// The sections of the settings window, in sidebar order.
enum class SettingsSection {
    general,
    shortcuts,
    privacy,
    excludedApps,
    storage,
    filePreviews,
    permissions,
    about
};

namespace SettingsSections {

QList<SettingsSection> allCases();
// The case name, which is also the section's id in the navigation.
QString rawValue(SettingsSection section);
// Exactly one of the case names (letter case counts), else none.
std::optional<SettingsSection> fromRawValue(const QString& text);
QString title(SettingsSection section);
QString symbol(SettingsSection section);
QColor tint(SettingsSection section);
Velmor::SettingsSectionInfo info(SettingsSection section);

} // namespace SettingsSections

} // namespace Pellorin
