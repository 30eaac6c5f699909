#pragma once

#include "Composition/DesktopFeedback.h"
#include "Composition/ProgramParts.h"
#include "Model/AppModel.h"
#include "Support/CopySound.h"

#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "TestSupport/FakePlatform.h"

namespace PellorinTest {

// Without screens of its own the platform gets one 1280x800 screen, like the offscreen display's.
inline void giveScreen(FakePlatform& platform)
{
    if (platform.screens->screenList.empty()) {
        const Platform::ScreenInfo screen{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)};
        platform.screens->screenList = {screen};
        platform.screens->main = screen;
    }
}

// The root model's environment with every platform service taken from `platform` (which must outlive the
// model) and fake global shortcuts, the program's own alert, toast and beep, and its copy sounds over the
// fake player; the caller sets the folders and may replace any field.
inline Pellorin::AppModel::Environment fakeAppEnvironment(FakePlatform& platform)
{
    giveScreen(platform);
    Pellorin::AppModel::Environment environment;
    environment.pasteboard = platform.pasteboard;
    environment.workspace = platform.workspace;
    environment.shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
    environment.keyEventPoster = platform.keyEventPoster;
    environment.keyboardLayouts = platform.keyboardLayouts;
    environment.keyEventTap = platform.keyEventTap;
    environment.keyboardAccess = platform.keyboardAccess;
    environment.presence = platform.presence;
    environment.permissions = platform.permissions;
    environment.copySound = std::make_shared<Pellorin::CopySound>(platform.soundPlayer);
    environment.playSound = [sound = environment.copySound](const QString& name) { sound->play(name); };
    environment.alert = Pellorin::DesktopFeedback::alert;
    environment.toast = Pellorin::DesktopFeedback::toast(platform.screens);
    environment.beep = Pellorin::DesktopFeedback::beep;
    return environment;
}

// What the panel and the windows take from the desktop, from `platform` (which must outlive the shell).
inline Pellorin::AppShell::Desktop fakeShellDesktop(FakePlatform& platform)
{
    giveScreen(platform);
    return {platform.screens,   platform.fileManager,  platform.loginItems,
            platform.workspace, platform.desktopWatch, platform.reduceMotion};
}

// The whole program's parts over `platform`, with the model's environment as given.
inline Pellorin::ProgramParts fakeProgramParts(FakePlatform& platform, Pellorin::AppModel::Environment model)
{
    return {std::move(model), fakeShellDesktop(platform), platform.systemFacts};
}

// The same for a model that shows and plays nothing (no alert, toast, beep or sound), with its settings
// file and its data in `folder`.
inline Pellorin::AppModel::Environment quietAppEnvironment(FakePlatform& platform, const QString& folder)
{
    Pellorin::AppModel::Environment environment = fakeAppEnvironment(platform);
    environment.settingsFile = folder + QStringLiteral("/config/Pellorin.conf");
    environment.dataDirectory = folder + QStringLiteral("/data/Pellorin");
    environment.alert = [](const QString&, const QString&) {};
    environment.toast = [](const QString&, const QString&, bool) {};
    environment.beep = [] {};
    environment.playSound = [](const QString&) {};
    return environment;
}

} // namespace PellorinTest
