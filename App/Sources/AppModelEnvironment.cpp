// The composition root: the only code of the program that names an X11/Linux implementation. Everything
// else receives its platform services from here, through AppModel::Environment.
#include "AppModel.h"

#include "Platform/Accessibility/LinuxReduceMotionSetting.h"
#include "Platform/AppPresence/X11AppPresence.h"
#include "Platform/FileManager/LinuxFileManager.h"
#include "Platform/GlobalShortcuts/X11GlobalShortcuts.h"
#include "Platform/Keyboard/X11KeyEventPoster.h"
#include "Platform/Keyboard/X11KeyboardEventAccess.h"
#include "Platform/Keyboard/X11KeyboardLayoutSource.h"
#include "Platform/Keyboard/X11RecordKeyEventTap.h"
#include "Platform/LoginItems/XdgAutostartLoginItems.h"
#include "Platform/Pasteboard/X11Pasteboard.h"
#include "Platform/Permissions/X11PermissionServices.h"
#include "Platform/Processes/LinuxProcesses.h"
#include "Platform/Screens/X11DesktopWatch.h"
#include "Platform/Screens/X11Screens.h"
#include "Platform/Sound/LinuxSoundPlayer.h"
#include "Platform/SystemFacts/LinuxSystemFacts.h"
#include "Platform/SystemLog/JournaldSystemLog.h"
#include "Platform/Workspace/X11Workspace.h"

#include "VelmorDiagnostics/Log.h"

#include <QCoreApplication>

namespace Pellorin {

// Callers get the journald implementation through the interface only, as with the other services
// made here.
std::shared_ptr<Platform::SystemLog> AppModel::systemLog()
{
    return Platform::JournaldSystemLog::makeDefault();
}

// Makes a new object at each call; systemEnvironment() falls back on it when its caller brings
// none.
std::shared_ptr<Platform::Processes> AppModel::systemProcesses()
{
    return std::make_shared<Platform::LinuxProcesses>();
}

// Builds the full set of platform services for one model. The application object must exist and
// have its name by now, because the login item below is made from both its name and its file path.
// Pass `processes` to share an instance already in use, or null to have one made here.
AppModel::Environment AppModel::systemEnvironment(std::shared_ptr<Platform::Processes> processes)
{
    Environment environment;
    environment.pasteboard = std::make_shared<Platform::X11Pasteboard>();
    environment.workspace = std::make_shared<Platform::X11Workspace>();
    // Held by a unique_ptr, unlike its neighbours, so whoever takes the environment becomes its
    // sole owner and the environment can only be moved.
    environment.shortcuts = std::make_unique<Platform::X11GlobalShortcuts>();
    environment.keyEventPoster = std::make_shared<Platform::X11KeyEventPoster>();
    environment.keyboardLayouts = std::make_shared<Platform::X11KeyboardLayoutSource>();
    environment.keyEventTap = std::make_shared<Platform::X11RecordKeyEventTap>();
    environment.keyboardAccess = std::make_shared<Platform::X11KeyboardEventAccess>();
    environment.presence = std::make_shared<Platform::X11AppPresence>();
    // Takes the same keyboard access object that the environment carries, not a second one, so
    // `keyboardAccess` has to be assigned before this line.
    environment.permissions = std::make_shared<Platform::X11PermissionServices>(environment.keyboardAccess);
    environment.screens = std::make_shared<Platform::X11Screens>();
    environment.desktopWatch = std::make_shared<Platform::X11DesktopWatch>();
    const QString name = QCoreApplication::applicationName();
    // An application named "Pellorin" gives "pellorin" as the first argument and keeps its
    // spelling in the second. The path is that of the running executable, which is the small
    // launcher when it loaded the program into its own process.
    environment.loginItems = std::make_shared<Platform::XdgAutostartLoginItems>(
        name.toLower(), name, QCoreApplication::applicationFilePath());
    environment.processes = processes ? std::move(processes) : systemProcesses();
    environment.systemFacts = std::make_shared<Platform::LinuxSystemFacts>();
    // The player gets its way of logging as a callback, so its warnings reach the program's log
    // from here.
    environment.soundPlayer =
        std::make_shared<Platform::LinuxSoundPlayer>([](const QString& line) { Velmor::Log::warn(line); });
    // Uses the process's shared session bus connection and passes a default-constructed
    // FolderOpener.
    environment.fileManager = std::make_shared<Platform::LinuxFileManager>(
        QDBusConnection::sessionBus(), Platform::LinuxFileManager::FolderOpener(),
        [](const QString& line) { Velmor::Log::warn(line); });
    environment.reduceMotion = std::make_shared<Platform::LinuxReduceMotionSetting>();
    return environment;
}

} // namespace Pellorin
