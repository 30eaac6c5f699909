#pragma once

#include "Composition/DesktopFeedback.h"
#include "Model/AppModel.h"
#include "Support/CopySound.h"

#include "Platform/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "TestSupport/FakePlatform.h"

namespace PellorinTest {

// The root model's environment with every platform service taken from `platform` (which must outlive the
// model) and fake global shortcuts, the program's own alert, toast, beep and paste stack wiring, and its
// copy sounds over the fake player; the caller sets the folders and may replace any field. Without screens
// of its own the platform gets one 1280x800 screen, like the offscreen display's.
inline Pellorin::AppModel::Environment fakeAppEnvironment(FakePlatform& platform)
{
    if (platform.screens->screenList.empty()) {
        const Platform::ScreenInfo screen{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)};
        platform.screens->screenList = {screen};
        platform.screens->main = screen;
    }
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
    environment.screens = platform.screens;
    environment.loginItems = platform.loginItems;
    environment.processes = platform.processes;
    environment.systemFacts = platform.systemFacts;
    environment.desktopWatch = platform.desktopWatch;
    environment.copySound = std::make_shared<Pellorin::CopySound>(platform.soundPlayer);
    environment.playSound = [sound = environment.copySound](const QString& name) { sound->play(name); };
    environment.alert = Pellorin::DesktopFeedback::alert;
    environment.toast = Pellorin::DesktopFeedback::toast(platform.screens);
    environment.beep = Pellorin::DesktopFeedback::beep;
    environment.fileManager = platform.fileManager;
    environment.reduceMotion = platform.reduceMotion;
    return environment;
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
