#pragma once

#include "Platform/Workspace/DesktopEntries.h"
#include "Platform/Workspace/Workspace.h"

#include <QSet>

#include <memory>

namespace Platform {

class WaylandConnection;

// The desktop on Wayland: the application in front is the activated window's application id
// (zwlr_foreign_toplevel_manager_v1), matched to an installed desktop file as X11's window marks are.
// Sleep, lock, session switches, icons and the installed applications come from the desktop around it
// (logind and the desktop files), which the inner workspace reads as it does under X11.
class WaylandWorkspace : public Workspace {
    Q_OBJECT
public:
    WaylandWorkspace(std::shared_ptr<WaylandConnection> connection, std::unique_ptr<Workspace> desktop,
                     DesktopEntries entries = DesktopEntries(), QObject* parent = nullptr);
    ~WaylandWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    QString applicationIconName(const QString& bundleIdentifier) override;
    QImage windowIcon(const QString& bundleIdentifier, int maxSide = 128) override;
    QList<InstalledApplication> installedApplications() const override;

private:
    std::shared_ptr<WaylandConnection> m_connection;
    std::unique_ptr<Workspace> m_desktop;
    DesktopEntries m_entries;
    QSet<QString> m_seenApplications;
};

} // namespace Platform
