/*
 * Builds one ProgramParts in two steps: the session's own override fills in what depends on the
 * window system, then the parts common to Linux desktops are added and the whole is returned by
 * value. Both steps write into the same struct through references, so a field set in both keeps
 * the later value.
 */
#include "Composition/DesktopSession.h"

#include "Composition/DesktopFeedback.h"
#include "Support/CopySound.h"

#include "Platform/Linux/Accessibility/LinuxReduceMotionSetting.h"
#include "Platform/Linux/FileManager/LinuxFileManager.h"
#include "Platform/Linux/LoginItems/XdgAutostartLoginItems.h"
#include "Platform/Linux/Sound/LinuxSoundPlayer.h"
#include "Platform/Linux/SystemFacts/LinuxSystemFacts.h"

#include "VelmorDiagnostics/Log.h"

#include <QCoreApplication>

namespace Pellorin {

ProgramParts DesktopSession::make() const
{
    ProgramParts parts;
    // The steps below set no toast, clipboard, keyboard or screens, so the override has to supply
    // them.
    addWindowSystemParts(parts);
    AppModel::Environment& environment = parts.model;
    AppShell::Desktop& desktop = parts.desktop;
    const QString name = QCoreApplication::applicationName();
    desktop.loginItems = std::make_shared<Platform::XdgAutostartLoginItems>(
        name.toLower(), name, QCoreApplication::applicationFilePath());
    parts.systemFacts = std::make_shared<Platform::LinuxSystemFacts>();
    environment.copySound = std::make_shared<CopySound>(std::make_shared<Platform::LinuxSoundPlayer>());
    // The lambda holds its own shared reference, so the sound object lives as long as any copy of
    // this function.
    environment.playSound = [sound = environment.copySound](const QString& name) { sound->play(name); };
    environment.alert = DesktopFeedback::alert;
    environment.beep = DesktopFeedback::beep;
    // Connects to the session bus when an item is first shown, not at start.
    desktop.fileManager = std::make_shared<Platform::LinuxFileManager>();
    desktop.reduceMotion = std::make_shared<Platform::LinuxReduceMotionSetting>();
    return parts;
}

} // namespace Pellorin
