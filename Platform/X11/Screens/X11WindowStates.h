#pragma once

#include "Platform/Screens/WindowStates.h"

namespace Platform {

// The states through Qt's own X11 connection: _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER,
// _NET_WM_STATE_STICKY with the desktop "all", and the place the X server gives a window that is on
// screen and managed (or unmanaged by its own choice). Does nothing, and knows no place, outside X11.
class X11WindowStates final : public WindowStates {
public:
    void skipTaskbar(QWindow* window) override;
    void showOnEveryWorkspace(QWindow* window) override;
    std::optional<QPoint> rootPosition(QWindow* window) override;
};

} // namespace Platform
