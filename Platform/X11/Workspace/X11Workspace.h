#pragma once

#include "Platform/X11/X11Connection.h"
#include "Platform/Workspace/DesktopEntries.h"
#include "Platform/Workspace/Workspace.h"

#include <QDBusConnection>
#include <QSet>

#include <mutex>

#include <utility>

namespace Platform {

// The X11 desktop: the active window (_NET_ACTIVE_WINDOW) gives the application in front, by its process
// (_NET_WM_PID) and the marks it carries (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE, WM_CLASS) matched to
// an installed desktop file. Sleep, lock and session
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
    std::optional<RunningApplication> applicationOfWindow(quint64 window) override;
    QString applicationIconName(const QString& bundleIdentifier) override;
    QImage windowIcon(const QString& bundleIdentifier, int maxSide = 128) override;
    QList<InstalledApplication> installedApplications() const override;

private slots:
    void prepareForSleep(bool start);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    void watchLogind(QDBusConnection bus);
    // What a window says of its application: its process (0 when it does not say), its marks, and the
    // client leader it names (WM_CLIENT_LEADER; none when it names none).
    struct WindowFacts {
        qint64 pid = 0;
        WindowMarks marks;
        uint32_t leader = 0;
    };
    WindowFacts factsOf(uint32_t window) const;
    // The identifier and name the marks stand for: the desktop file they resolve to, else the window's
    // class as it is; empty without either.
    std::optional<DesktopEntries::Entry> applicationOf(const WindowMarks& marks);
    // The application the facts describe, as frontmostApplication() answers.
    RunningApplication runningApplication(const WindowFacts& facts);
    // A window on the window list (_NET_CLIENT_LIST) of that process that carries marks.
    std::optional<WindowFacts> markedWindowOfProcess(qint64 pid) const;
    // A top-level or listed window that carries marks, made by the same X client as this one (shown,
    // minimized or hidden).
    std::optional<WindowFacts> markedWindowOfClient(uint32_t window) const;

    X11Connection m_connection;
    uint32_t m_activeWindowAtom = 0;
    uint32_t m_pidAtom = 0;
    uint32_t m_clientListAtom = 0;
    uint32_t m_iconAtom = 0;
    uint32_t m_gtkApplicationIdAtom = 0;
    uint32_t m_kdeDesktopFileAtom = 0;
    uint32_t m_clientLeaderAtom = 0;
    uint32_t m_utf8StringAtom = 0;
    QSet<QString> m_seenApplications;
    // The entries look themselves up and rescan on a miss; a window's application is also asked for on
    // the clipboard's thread.
    std::mutex m_entriesLock;
    DesktopEntries m_entries;
    bool m_watchesSessions = false;
};

} // namespace Platform
