#pragma once

#include "Platform/X11/X11Connection.h"
#include "Platform/Workspace/DesktopEntries.h"
#include "Platform/Workspace/Workspace.h"

#include <QDBusConnection>

namespace Platform {

// The X11 desktop: the active window (_NET_ACTIVE_WINDOW) gives the application in front, by its process
// (_NET_WM_PID) and window class (WM_CLASS) matched to an installed desktop file. Sleep, lock and session
// switches come from logind on the given bus when it is there; without it they never fire.
class X11Workspace : public Workspace {
    Q_OBJECT
public:
    explicit X11Workspace(const QString& displayName = {}, QDBusConnection bus = QDBusConnection::systemBus(),
                          DesktopEntries entries = DesktopEntries(), QObject* parent = nullptr);
    ~X11Workspace() override;

    bool isConnected() const { return m_connection.isConnected(); }
    // Whether logind's signals are being listened to.
    bool watchesSessions() const { return m_watchesSessions; }

    std::optional<RunningApplication> frontmostApplication() override;

private slots:
    void prepareForSleep(bool start);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    void watchLogind(QDBusConnection bus);

    X11Connection m_connection;
    uint32_t m_activeWindowAtom = 0;
    uint32_t m_pidAtom = 0;
    DesktopEntries m_entries;
    bool m_watchesSessions = false;
};

} // namespace Platform
