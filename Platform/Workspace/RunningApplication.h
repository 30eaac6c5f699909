#pragma once

#include <QString>

#include <optional>

namespace Platform {

// An application with a window on screen: its process and, where known, its identifier and display name.
struct RunningApplication {
    qint64 processIdentifier = 0; // 0 when the window does not tell
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    // What the window itself says it is (X11's WM_CLASS class and instance, Wayland's app_id), where known:
    // an application without a desktop file is known by these alone.
    std::optional<QString> windowClass;
    std::optional<QString> windowInstance;
    // Its desktop file calls it a terminal emulator, which pastes with another keystroke than Ctrl+V.
    bool isTerminalEmulator = false;
    bool operator==(const RunningApplication&) const = default;
};

} // namespace Platform
