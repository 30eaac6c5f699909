#pragma once

#include "Platform/Workspace/RunningApplication.h"

#include <QObject>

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

signals:
    void screensDidSleep();
    void screensDidWake();
    void sessionDidResignActive();
    void sessionDidBecomeActive();
};

} // namespace Platform
