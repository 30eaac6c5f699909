// The only code of the program that names an X11, Wayland or Linux implementation. Everything else
// receives its platform services from here, through AppModel::Environment (with the ways the model tells
// the user something) and AppShell::Desktop.
#include "Composition/SystemEnvironment.h"
#include "Composition/DesktopFeedback.h"
#include "Composition/NotificationToast.h"
#include "Support/AppShortcuts.h"
#include "Support/CopySound.h"
#include "Composition/WindowSystem.h"

#include "Platform/Linux/Accessibility/LinuxReduceMotionSetting.h"
#include "Platform/X11/AppPresence/X11AppPresence.h"
#include "Platform/Linux/FileManager/LinuxFileManager.h"
#include "Platform/X11/GlobalShortcuts/X11GlobalShortcuts.h"
#include "Platform/Linux/GlobalShortcuts/XdgPortalGlobalShortcuts.h"
#include "Platform/Wayland/Keyboard/WaylandFetchKeyEventTap.h"
#include "Platform/Wayland/Keyboard/WaylandKeyEventPoster.h"
#include "Platform/Wayland/Keyboard/WaylandKeyboardEventAccess.h"
#include "Platform/Wayland/Keyboard/WaylandKeyboardLayoutSource.h"
#include "Platform/X11/Keyboard/X11KeyEventPoster.h"
#include "Platform/X11/Keyboard/X11KeyboardEventAccess.h"
#include "Platform/X11/Keyboard/X11KeyboardLayoutSource.h"
#include "Platform/X11/Keyboard/X11RecordKeyEventTap.h"
#include "Platform/Linux/LoginItems/XdgAutostartLoginItems.h"
#include "Platform/Wayland/Pasteboard/WaylandPasteboard.h"
#include "Platform/X11/Pasteboard/X11Pasteboard.h"
#include "Platform/X11/Permissions/X11PermissionServices.h"
#include "Platform/Linux/Processes/LinuxProcesses.h"
#include "Platform/X11/Screens/X11DesktopWatch.h"
#include "Platform/X11/Screens/X11Screens.h"
#include "Platform/Linux/Sound/LinuxSoundPlayer.h"
#include "Platform/Linux/SystemFacts/LinuxSystemFacts.h"
#include "Platform/Linux/SystemLog/JournaldSystemLog.h"
#include "Platform/Wayland/WaylandConnection.h"
#include "Platform/Wayland/Workspace/WaylandWorkspace.h"
#include "Platform/X11/Workspace/X11Workspace.h"

#include "VelmorDiagnostics/Log.h"

#include <QCoreApplication>

namespace Pellorin {

namespace {

// This run's window system, chosen before Qt starts: the Wayland connection when it is used, and why.
struct WindowSystemChoice {
    std::shared_ptr<Platform::WaylandConnection> wayland;
    QString reason;
};

WindowSystemChoice& windowSystemChoice()
{
    static WindowSystemChoice choice;
    return choice;
}

} // namespace

void WindowSystem::choose()
{
    WindowSystemChoice& choice = windowSystemChoice();
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        choice.reason = QStringLiteral("X11: WAYLAND_DISPLAY is not set");
        return;
    }
    auto connection = std::make_shared<Platform::WaylandConnection>();
    if (!connection->isConnected()) {
        choice.reason = QStringLiteral("X11: %1").arg(connection->error());
        return;
    }
    if (connection->dataControl() == Platform::WaylandConnection::DataControl::none || !connection->seat()) {
        // GNOME's compositor, for one: its clipboard reaches X11 programs through Xwayland only.
        choice.reason = QStringLiteral("X11 through Xwayland: the Wayland compositor offers no clipboard "
                                       "data-control protocol");
        return;
    }
    choice.wayland = std::move(connection);
    choice.reason =
        QStringLiteral("Wayland: the compositor offers %1%2%3")
            .arg(choice.wayland->dataControl() == Platform::WaylandConnection::DataControl::ext
                     ? QStringLiteral("ext_data_control_v1")
                     : QStringLiteral("zwlr_data_control_manager_v1"),
                 choice.wayland->tracksToplevels() ? QStringLiteral(", the window list") : QString(),
                 choice.wayland->virtualKeyboardManager() ? QStringLiteral(", a virtual keyboard")
                                                          : QString());
    // Our windows go through the compositor itself unless the user asked Qt for another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "wayland");
}

std::shared_ptr<Platform::SystemLog> SystemEnvironment::log()
{
    return Platform::JournaldSystemLog::makeDefault();
}

std::shared_ptr<Platform::Processes> SystemEnvironment::processes()
{
    return std::make_shared<Platform::LinuxProcesses>();
}

ProgramParts SystemEnvironment::make()
{
    ProgramParts parts;
    AppModel::Environment& environment = parts.model;
    AppShell::Desktop& desktop = parts.desktop;
    const WindowSystemChoice& choice = windowSystemChoice();
    Velmor::Log::info(QStringLiteral("Window system: %1")
                          .arg(choice.reason.isEmpty() ? QStringLiteral("X11") : choice.reason));
    if (const std::shared_ptr<Platform::WaylandConnection>& wayland = choice.wayland) {
        environment.windowSystem = wayland->isKwin() ? WindowSystemKind::kwin : WindowSystemKind::wayland;
        auto pasteboard = std::make_shared<Platform::WaylandPasteboard>(wayland);
        environment.pasteboard = pasteboard;
        // logind, icons and installed applications as under X11; the window in front from the compositor.
        environment.workspace =
            std::make_shared<Platform::WaylandWorkspace>(wayland, std::make_unique<Platform::X11Workspace>());
        desktop.workspace = environment.workspace;
        auto poster = std::make_shared<Platform::WaylandKeyEventPoster>(wayland);
        environment.keyboardAccess =
            std::make_shared<Platform::WaylandKeyboardEventAccess>(poster->isAvailable(), true);
        // Nothing may watch the keyboard on Wayland: the paste stack advances on the target's fetch.
        environment.keyEventTap =
            std::make_shared<Platform::WaylandFetchKeyEventTap>(pasteboard, poster->pasteKeyCode());
        environment.keyEventPoster = std::move(poster);
        environment.keyboardLayouts = std::make_shared<Platform::WaylandKeyboardLayoutSource>(wayland);
        // No program may take key combinations on Wayland: the desktop's portal binds them, where it has one.
        environment.shortcuts = std::make_unique<Platform::XdgPortalGlobalShortcuts>(
            QDBusConnection::sessionBus(),
            QHash<QString, QString>{
                {AppShortcuts::togglePanel, QStringLiteral("Show or hide the clipboard history")},
                {AppShortcuts::togglePasteStack, QStringLiteral("Start or end the paste stack")}});
    } else {
        environment.pasteboard = std::make_shared<Platform::X11Pasteboard>();
        environment.workspace = std::make_shared<Platform::X11Workspace>();
        desktop.workspace = environment.workspace;
        environment.keyEventPoster = std::make_shared<Platform::X11KeyEventPoster>();
        environment.keyboardLayouts = std::make_shared<Platform::X11KeyboardLayoutSource>();
        environment.keyboardAccess = std::make_shared<Platform::X11KeyboardEventAccess>();
        environment.keyEventTap = std::make_shared<Platform::X11RecordKeyEventTap>();
        environment.shortcuts = std::make_unique<Platform::X11GlobalShortcuts>();
    }
    environment.presence = std::make_shared<Platform::X11AppPresence>();
    environment.permissions = std::make_shared<Platform::X11PermissionServices>(environment.keyboardAccess);
    desktop.screens = std::make_shared<Platform::X11Screens>();
    desktop.desktopWatch = std::make_shared<Platform::X11DesktopWatch>();
    const QString name = QCoreApplication::applicationName();
    desktop.loginItems = std::make_shared<Platform::XdgAutostartLoginItems>(
        name.toLower(), name, QCoreApplication::applicationFilePath());
    parts.systemFacts = std::make_shared<Platform::LinuxSystemFacts>();
    environment.copySound = std::make_shared<CopySound>(
        std::make_shared<Platform::LinuxSoundPlayer>([](const QString& line) { Velmor::Log::warn(line); }));
    environment.playSound = [sound = environment.copySound](const QString& name) { sound->play(name); };
    environment.alert = DesktopFeedback::alert;
    // A window of ours would take the keyboard on Wayland: the desktop's notifications show toasts there.
    environment.toast =
        choice.wayland ? NotificationToast::forSessionBus() : DesktopFeedback::toast(desktop.screens);
    environment.beep = DesktopFeedback::beep;
    // Connects to the session bus when an item is first shown, not at start.
    desktop.fileManager = std::make_shared<Platform::LinuxFileManager>(
        Platform::LinuxFileManager::BusSource(), Platform::LinuxFileManager::FolderOpener(),
        [](const QString& line) { Velmor::Log::warn(line); });
    desktop.reduceMotion = std::make_shared<Platform::LinuxReduceMotionSetting>();
    return parts;
}

} // namespace Pellorin
