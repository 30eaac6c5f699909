#pragma once

#include "Platform/Screens/Screens.h"
#include "Platform/X11/Screens/X11WindowStates.h"
#include "Platform/X11/X11Connection.h"

namespace Platform {

// Monitors and the pointer from Qt; the front application and its windows from the window manager's
// EWMH properties (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST_STACKING, _NET_WM_PID, _NET_WM_WINDOW_TYPE,
// _NET_WM_WINDOW_OPACITY) over a connection of our own; the compositor from the owner of _NET_WM_CM_S<n>.
class X11Screens : public Screens {
public:
    X11Screens() = default;

    QPoint mouseLocation() override;
    std::vector<ScreenInfo> screens() override;
    std::optional<ScreenInfo> mainScreen() override;
    std::optional<qint64> frontmostApplicationPid() override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() override;
    bool compositorActive() override;
    std::shared_ptr<WindowStates> windowStates() override { return m_windowStates; }

private:
    WindowInfo describe(xcb_window_t window) const;

    X11Connection m_x11;
    std::shared_ptr<X11WindowStates> m_windowStates = std::make_shared<X11WindowStates>();
};

} // namespace Platform
