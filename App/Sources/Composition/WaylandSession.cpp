#include "Composition/WaylandSession.h"

#include "Composition/NotificationToast.h"
#include "Support/AppShortcuts.h"

#include "Platform/Linux/GlobalShortcuts/XdgPortalGlobalShortcuts.h"
#include "Platform/Wayland/Keyboard/WaylandFetchKeyEventTap.h"
#include "Platform/Wayland/Keyboard/WaylandKeyEventPoster.h"
#include "Platform/Wayland/Keyboard/WaylandKeyboardEventAccess.h"
#include "Platform/Wayland/Keyboard/WaylandKeyboardLayoutSource.h"
#include "Platform/Wayland/Pasteboard/WaylandPasteboard.h"
#include "Platform/Wayland/WaylandConnection.h"
#include "Platform/Wayland/Workspace/WaylandWorkspace.h"
#include "Platform/X11/AppPresence/X11AppPresence.h"
#include "Platform/X11/Permissions/X11PermissionServices.h"
#include "Platform/X11/Screens/X11DesktopWatch.h"
#include "Platform/X11/Screens/X11Screens.h"
#include "Platform/X11/Workspace/X11Workspace.h"

namespace Pellorin {

WaylandSession::WaylandSession(std::shared_ptr<Platform::WaylandConnection> connection)
    : m_connection(std::move(connection))
{
}

WaylandSession::~WaylandSession() = default;

void WaylandSession::addWindowSystemParts(ProgramParts& parts) const
{
    AppModel::Environment& environment = parts.model;
    AppShell::Desktop& desktop = parts.desktop;
    environment.windowSystem = kind();
    auto pasteboard = std::make_shared<Platform::WaylandPasteboard>(m_connection);
    environment.pasteboard = pasteboard;
    auto poster = std::make_shared<Platform::WaylandKeyEventPoster>(m_connection);
    environment.keyboardAccess =
        std::make_shared<Platform::WaylandKeyboardEventAccess>(poster->isAvailable(), true);
    // Nothing may watch the keyboard on Wayland: the paste stack advances on the target's fetch.
    environment.keyEventTap =
        std::make_shared<Platform::WaylandFetchKeyEventTap>(pasteboard, poster->pasteKeyCode());
    environment.keyEventPoster = std::move(poster);
    environment.keyboardLayouts = std::make_shared<Platform::WaylandKeyboardLayoutSource>(m_connection);
    // No program may take key combinations on Wayland: the desktop's portal binds them, where it has one.
    environment.shortcuts = std::make_unique<Platform::XdgPortalGlobalShortcuts>(
        QDBusConnection::sessionBus(),
        QHash<QString, QString>{
            {AppShortcuts::togglePanel, QStringLiteral("Show or hide the clipboard history")},
            {AppShortcuts::togglePasteStack, QStringLiteral("Start or end the paste stack")}});
    // A window of ours would take the keyboard on Wayland: the desktop's notifications show toasts there.
    environment.toast = NotificationToast::forSessionBus();

    // Borrowed from X11. Wayland has no protocol for these, so they are asked of the X server that Xwayland
    // runs in the session, as any X11 program would ask it; where there is none they find no window and
    // grant nothing beyond what the Wayland keyboard allows. Sleep, lock, session switches, icons and the
    // installed applications come from logind and the desktop files as under X11, the window in front
    // from the compositor.
    environment.workspace = std::make_shared<Platform::WaylandWorkspace>(
        m_connection, std::make_unique<Platform::X11Workspace>());
    desktop.workspace = environment.workspace;
    // Raising our windows through Qt, stepping back to the window before through the window manager.
    environment.presence = std::make_shared<Platform::X11AppPresence>();
    // Posting and listening as the Wayland keyboard allows them.
    environment.permissions = std::make_shared<Platform::X11PermissionServices>(environment.keyboardAccess);
    // The monitors and the pointer from Qt; the windows on them by the window manager's properties.
    desktop.screens = std::make_shared<Platform::X11Screens>();
    // Clicks elsewhere by RECORD, the active window by the window manager.
    desktop.desktopWatch = std::make_shared<Platform::X11DesktopWatch>();
}

} // namespace Pellorin
