#pragma once

#include <QPoint>

#include <optional>

class QWindow;

namespace Platform {

// Window-manager states a window asks for before it is shown.
namespace WindowStates {

// Keeps the window out of task lists and pagers (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER). Call
// while the window is hidden: the window manager reads the states when it maps the window. Does nothing
// outside X11.
void skipTaskbar(QWindow* window);

// Shows the window on every workspace (_NET_WM_STATE_STICKY, and the desktop "all"). Call while the
// window is hidden, as for skipTaskbar().
void showOnEveryWorkspace(QWindow* window);

// Where the window's top-left corner stands on the screen, asked of the X server: Qt's own idea of a
// top-level window's place can be stale once a window manager has framed or moved it. Absent outside
// X11, before the window exists, while it is not on screen, and while a window manager is still taking
// it over: then the caller's last known place is the better answer.
std::optional<QPoint> rootPosition(QWindow* window);

} // namespace WindowStates

} // namespace Platform
