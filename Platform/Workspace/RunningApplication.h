#pragma once

#include <QString>

#include <optional>

namespace Platform {

// An application with a window on screen: its process and, where known, its identifier and display name.
struct RunningApplication {
    qint64 processIdentifier = 0; // 0 when the window does not tell
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    bool operator==(const RunningApplication&) const = default;
};

} // namespace Platform
