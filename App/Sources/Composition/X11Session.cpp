/*
 * Fills the program's parts with the X11 implementations of the platform services, for the model
 * and the desktop side alike. Some objects are shared: one workspace serves both sides, the
 * permissions take the keyboard access, and the toast takes the screens. Each of these is
 * therefore made before the line that passes it on.
 */
#include "Composition/X11Session.h"

#include "Composition/DesktopFeedback.h"

#include "Platform/X11/AppPresence/X11AppPresence.h"
#include "Platform/X11/GlobalShortcuts/X11GlobalShortcuts.h"
#include "Platform/X11/Keyboard/X11KeyEventPoster.h"
#include "Platform/X11/Keyboard/X11KeyboardEventAccess.h"
#include "Platform/X11/Keyboard/X11KeyboardLayoutSource.h"
#include "Platform/X11/Keyboard/X11RecordKeyEventTap.h"
#include "Platform/X11/Pasteboard/X11Pasteboard.h"
#include "Platform/X11/Permissions/X11PermissionServices.h"
#include "Platform/X11/Screens/X11DesktopWatch.h"
#include "Platform/X11/Screens/X11Screens.h"
#include "Platform/X11/Workspace/X11Workspace.h"

namespace Pellorin {

void X11Session::addWindowSystemParts(ProgramParts& parts) const
{
    AppModel::Environment& environment = parts.model;
    AppShell::Desktop& desktop = parts.desktop;
    // The model picks its explanatory and permission texts by this value, so it must match the
    // services set below.
    environment.windowSystem = WindowSystemKind::x11;
    environment.pasteboard = std::make_shared<Platform::X11Pasteboard>();
    environment.workspace = std::make_shared<Platform::X11Workspace>();
    desktop.workspace = environment.workspace;
    environment.keyEventPoster = std::make_shared<Platform::X11KeyEventPoster>();
    environment.keyboardLayouts = std::make_shared<Platform::X11KeyboardLayoutSource>();
    environment.keyboardAccess = std::make_shared<Platform::X11KeyboardEventAccess>();
    environment.keyEventTap = std::make_shared<Platform::X11RecordKeyEventTap>();
    // Held by unique_ptr, unlike its neighbours: the model moves it on into its ShortcutService.
    environment.shortcuts = std::make_unique<Platform::X11GlobalShortcuts>();
    environment.presence = std::make_shared<Platform::X11AppPresence>();
    // Made after keyboardAccess, or it would be handed a null pointer.
    environment.permissions = std::make_shared<Platform::X11PermissionServices>(environment.keyboardAccess);
    desktop.screens = std::make_shared<Platform::X11Screens>();
    desktop.desktopWatch = std::make_shared<Platform::X11DesktopWatch>();
    environment.toast = DesktopFeedback::toast(desktop.screens);
}

} // namespace Pellorin
