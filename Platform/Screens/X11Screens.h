#pragma once

#include "Platform/Screens/Screens.h"

#include <xcb/xcb.h>

namespace Platform {

// Monitors and the pointer from Qt; the front application and its windows from the window manager's
// EWMH properties (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST_STACKING, _NET_WM_PID, _NET_WM_WINDOW_TYPE,
// _NET_WM_WINDOW_OPACITY) over a connection of our own; the compositor from the owner of _NET_WM_CM_S<n>.
class X11Screens : public Screens {
public:
    X11Screens();
    ~X11Screens() override;
    X11Screens(const X11Screens&) = delete;
    X11Screens& operator=(const X11Screens&) = delete;

    QPoint mouseLocation() override;
    std::vector<ScreenInfo> screens() override;
    std::optional<ScreenInfo> mainScreen() override;
    std::optional<qint64> frontmostApplicationPid() override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() override;
    bool compositorActive() override;

private:
    xcb_atom_t atom(const char* name) const;
    std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t max) const;
    std::optional<uint32_t> cardinal(xcb_window_t window, const char* property, xcb_atom_t type) const;
    WindowInfo describe(xcb_window_t window) const;

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_screenNumber = 0;
};

} // namespace Platform
