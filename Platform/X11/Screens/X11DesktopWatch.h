#pragma once

#include "Platform/Screens/DesktopWatch.h"

#include <QString>

#include <memory>

namespace Platform {

// The desktop watch on X11. Button presses come through the RECORD extension (listen-only, so the
// click still reaches the window under the pointer); its data connection blocks while it waits, so it
// is read on a thread of its own. The active window comes from property changes of the root window's
// _NET_ACTIVE_WINDOW on a second connection, read on the GUI thread. When the server drops the
// recording the watch stops.
class X11DesktopWatch : public DesktopWatch {
    Q_OBJECT
public:
    // displayName empty: $DISPLAY.
    explicit X11DesktopWatch(QString displayName = {}, QObject* parent = nullptr);
    ~X11DesktopWatch() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override;

private:
    struct Watch;

    void deliver(quint64 generation, QPoint position);
    void controlReadable(quint64 generation);
    void broke(quint64 generation);

    QString m_displayName;
    std::unique_ptr<Watch> m_watch;
    quint64 m_generation = 0;
};

} // namespace Platform
