#pragma once

class QWindow;

namespace Platform {

// Window-manager states a window asks for before it is shown.
namespace WindowStates {

// Keeps the window out of task lists and pagers (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER). Call
// while the window is hidden: the window manager reads the states when it maps the window. Does nothing
// outside X11.
void skipTaskbar(QWindow* window);

} // namespace WindowStates

} // namespace Platform
