#pragma once

#include <QString>

namespace Platform {

// An application installed on this desktop that a user may pick: the identifier capture compares the
// application in front against, and the name its menu entry shows.
struct InstalledApplication {
    QString bundleIdentifier;
    QString name;
    bool operator==(const InstalledApplication&) const = default;
};

} // namespace Platform
