#pragma once

#include "Platform/X11/X11Connection.h"
#include "Platform/Workspace/DesktopEntries.h"
#include "Platform/Workspace/Workspace.h"

#include <QDBusConnection>
#include <QSet>

#include <utility>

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
    QString applicationIconName(const QString& bundleIdentifier) override;
    QImage windowIcon(const QString& bundleIdentifier, int maxSide = 128) override;
    QList<InstalledApplication> installedApplications() const override;

private slots:
    void prepareForSleep(bool start);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    void watchLogind(QDBusConnection bus);
    // WM_CLASS of a window as (instance, class).
    std::pair<QString, QString> windowClass(uint32_t window) const;
    // The identifier and name a window's class stands for; empty without a class.
    std::optional<DesktopEntries::Entry> applicationOf(const QString& instance, const QString& windowClass);

    X11Connection m_connection;
    uint32_t m_activeWindowAtom = 0;
    uint32_t m_pidAtom = 0;
    uint32_t m_clientListAtom = 0;
    uint32_t m_iconAtom = 0;
    QSet<QString> m_seenApplications;
    DesktopEntries m_entries;
    bool m_watchesSessions = false;
};

} // namespace Platform
