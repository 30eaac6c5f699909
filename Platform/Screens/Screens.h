#pragma once

#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>
#include <vector>

namespace Platform {

class WindowStates;

// One monitor, in the desktop's coordinates (origin at the top left of the primary screen, y downwards).
struct ScreenInfo {
    QRect frame;
    // The frame less panels and docks that reserve space.
    QRect visibleFrame;
    bool operator==(const ScreenInfo&) const = default;
};

// One window on screen as the window list reports it; any field may be missing.
struct WindowInfo {
    std::optional<qint64> ownerPid;
    // 0 for ordinary application windows; docks, desktops and notifications lie on other layers.
    std::optional<int> layer;
    std::optional<double> alpha;
    std::optional<QRect> bounds;
    bool operator==(const WindowInfo&) const = default;
};

// The monitors, the pointer, the front application and its windows.
class Screens {
public:
    virtual ~Screens() = default;

    virtual QPoint mouseLocation() = 0;
    // In the system's order, the primary screen first.
    virtual std::vector<ScreenInfo> screens() = 0;
    // The screen that holds the active window (the primary one when unknown); absent without screens.
    virtual std::optional<ScreenInfo> mainScreen() = 0;
    virtual std::optional<qint64> frontmostApplicationPid() = 0;
    // The windows shown on screen, front to back; absent when the list cannot be read.
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows() = 0;
    // Whether a compositing manager runs: without one, translucent windows paint opaque.
    virtual bool compositorActive() = 0;
    // The window-manager states of our own windows on these screens; kept by whoever shows a window, so it
    // may outlive the screens.
    virtual std::shared_ptr<WindowStates> windowStates() = 0;
};

} // namespace Platform
