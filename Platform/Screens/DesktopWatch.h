#pragma once

#include <QObject>
#include <QPoint>

namespace Platform {

// What happens on the desktop outside our windows, told while watching: a pointer button pressed
// anywhere (also on our own windows; the receiver tells them apart by position) and a change of the
// active window. Listen-only: nothing is taken from the other programs. Created, started, stopped and
// destroyed on the GUI thread; the signals arrive there.
class DesktopWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopWatch() override = default;

    // Answers whether the watch runs afterwards (true also when it was already running).
    virtual bool start() = 0;
    // Harmless when not running.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

signals:
    // A pointer button went down at this desktop position.
    void pointerPressed(QPoint position);
    void activeWindowChanged();
};

} // namespace Platform
