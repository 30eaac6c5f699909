#pragma once

#include <QColor>
#include <QString>

namespace Velmor {

// What the settings shell needs to know of one of the application's sections. `id` is the section's
// identity (its text form): navigation, search entries and the detail builder all refer to it.
struct SettingsSectionInfo {
    QString id;
    QString title;  // sidebar row, window title, result header; also searched
    QString symbol; // symbol name drawn in the section's icon tile
    QColor tint;    // fill of the icon tile

    bool operator==(const SettingsSectionInfo&) const = default;
};

} // namespace Velmor
