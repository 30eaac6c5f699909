#include "Platform/Wayland/Workspace/WaylandWorkspace.h"

#include "Platform/Wayland/WaylandConnection.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace Platform {

WaylandWorkspace::WaylandWorkspace(std::shared_ptr<WaylandConnection> connection,
                                   std::unique_ptr<Workspace> desktop, DesktopEntries entries,
                                   QObject* parent)
    : Workspace(parent)
    , m_connection(std::move(connection))
    , m_desktop(std::move(desktop))
    , m_entries(std::move(entries))
{
    if (m_desktop) {
        connect(m_desktop.get(), &Workspace::screensDidSleep, this, &Workspace::screensDidSleep);
        connect(m_desktop.get(), &Workspace::screensDidWake, this, &Workspace::screensDidWake);
        connect(m_desktop.get(), &Workspace::sessionDidResignActive, this,
                &Workspace::sessionDidResignActive);
        connect(m_desktop.get(), &Workspace::sessionDidBecomeActive, this,
                &Workspace::sessionDidBecomeActive);
    }
}

WaylandWorkspace::~WaylandWorkspace() = default;

std::optional<RunningApplication> WaylandWorkspace::frontmostApplication()
{
    if (!m_connection || !m_connection->isConnected())
        return std::nullopt;
    const std::optional<QString> appId = m_connection->activeAppId();
    if (!appId)
        return std::nullopt;
    RunningApplication application;
    // Wayland names no process; our own windows carry the desktop-file name Qt gives them as their id.
    if (!appId->isEmpty() && *appId == QGuiApplication::desktopFileName()) {
        application.processIdentifier = QCoreApplication::applicationPid();
        return application;
    }
    if (appId->isEmpty())
        return application; // a window that names no application: in front, but unknown
    // An app_id is meant to be the desktop-file id, but many programs give their class or program name.
    std::optional<DesktopEntries::Entry> entry = m_entries.entryForWindow({{*appId}, *appId, {}});
    if (!entry)
        entry = DesktopEntries::Entry{*appId, *appId};
    if (entry->name.isEmpty())
        entry->name = *appId;
    application.bundleIdentifier = entry->id;
    application.localizedName = entry->name;
    application.isTerminalEmulator = entry->isTerminalEmulator;
    // Rules stored by the app_id itself keep matching.
    application.windowClass = *appId;
    // Nobody tells us when a program starts; one seen in front for the first time has.
    if (!m_seenApplications.contains(entry->id)) {
        const bool first = m_seenApplications.isEmpty();
        m_seenApplications.insert(entry->id);
        if (!first)
            emit applicationDidLaunch();
    }
    return application;
}

QString WaylandWorkspace::applicationIconName(const QString& bundleIdentifier)
{
    return m_entries.iconForID(bundleIdentifier);
}

QImage WaylandWorkspace::windowIcon(const QString& bundleIdentifier, int maxSide)
{
    return m_desktop ? m_desktop->windowIcon(bundleIdentifier, maxSide) : QImage();
}

QList<InstalledApplication> WaylandWorkspace::installedApplications() const
{
    QList<InstalledApplication> applications;
    for (const DesktopEntries::Entry& entry : m_entries.menuEntries())
        applications.append({entry.id, entry.name});
    return applications;
}

} // namespace Platform
