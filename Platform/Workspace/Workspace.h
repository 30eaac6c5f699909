#pragma once

#include "Platform/Workspace/InstalledApplication.h"
#include "Platform/Workspace/RunningApplication.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace Platform {

// The desktop around the program: which application is in front, and when the screens sleep or the user
// is switched out and back. Used on the GUI thread; the signals arrive there.
class Workspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Workspace() override = default;

    // The application whose window is active, or absent when no window is.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The application a window of the window system belongs to (on X11, a selection owner's window, which
    // is rarely one on screen); absent when the window names no application, is gone, or the desktop
    // cannot tell. Any thread: a copy made with no window in front is judged by it before it is read.
    virtual std::optional<RunningApplication> applicationOfWindow(quint64 window)
    {
        Q_UNUSED(window);
        return std::nullopt;
    }

    // The icon the installed application's desktop file names: a theme icon name or an absolute file
    // path; empty when no application has that identifier or its file names no icon.
    virtual QString applicationIconName(const QString& bundleIdentifier) { return {}; }
    // The icon a window of the application on screen shows, at most maxSide pixels square where it
    // offers several sizes; null when none of its windows is on screen or they show none.
    virtual QImage windowIcon(const QString& bundleIdentifier, int maxSide = 128) { return {}; }
    // The applications a user could choose from, read anew from what is installed now, sorted by name.
    // Reads files: safe to call on a worker thread, and meant to be called there.
    virtual QList<InstalledApplication> installedApplications() const { return {}; }

signals:
    void screensDidSleep();
    void screensDidWake();
    void sessionDidResignActive();
    void sessionDidBecomeActive();
    // An application not seen before came forward: an icon that was missing may be found now.
    void applicationDidLaunch();
};

} // namespace Platform
