#pragma once

#include <QPoint>

#include <optional>

class QWindow;

namespace Platform {

// Window-manager states our own windows ask for before they are shown, and where the window system says
// a window stands.
class WindowStates {
public:
    virtual ~WindowStates() = default;

    // Keeps the window out of task lists and pagers. Call while the window is hidden: the window manager
    // reads the states when it maps the window.
    virtual void skipTaskbar(QWindow* window) = 0;
    // Shows the window on every workspace. Call while the window is hidden, as for skipTaskbar().
    virtual void showOnEveryWorkspace(QWindow* window) = 0;
    // Where the window's top-left corner stands on the screen, asked of the window system: Qt's own idea of
    // a top-level window's place can be stale once a window manager has framed or moved it. Absent when
    // the window system cannot say (before the window exists, while it is not on screen, while a window
    // manager is still taking it over): then the caller's last known place is the better answer.
    virtual std::optional<QPoint> rootPosition(QWindow* window) = 0;
};

} // namespace Platform
