/*
 * Gives a test one shared instance of each fake, so the code under test and the test hold the same
 * object and the test can inspect it afterwards. The members build themselves through their
 * default initialisers; the constructor body then makes the log the process-wide sink, and
 * messages() reads back what has reached it. The sink is global state shared with whatever else
 * runs in the process, so the destructor gives it up only while it still holds this object's log.
 */
#pragma once

#include "Platform/Fake/Accessibility/FakeReduceMotionSetting.h"
#include "Platform/Fake/AppPresence/FakeAppPresence.h"
#include "Platform/Fake/FileManager/FakeFileManager.h"
#include "Platform/Fake/Keyboard/FakeKeyEventPoster.h"
#include "Platform/Fake/Keyboard/FakeKeyEventTap.h"
#include "Platform/Fake/Keyboard/FakeKeyboardEventAccess.h"
#include "Platform/Fake/Keyboard/FakeKeyboardLayoutSource.h"
#include "Platform/Fake/LoginItems/FakeLoginItems.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Permissions/FakePermissionServices.h"
#include "Platform/Fake/Processes/FakeProcesses.h"
#include "Platform/Fake/Screens/FakeDesktopWatch.h"
#include "Platform/Fake/Screens/FakeScreens.h"
#include "Platform/Fake/Sound/FakeSoundPlayer.h"
#include "Platform/Fake/SystemFacts/FakeSystemFacts.h"
#include "Platform/Fake/SystemLog/FakeSystemLog.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"

#include <QStringList>

#include <memory>

namespace PellorinTest {

// A fresh in-memory fake of every platform service, for tests to hand to the code under test the way the
// program hands in the X11 ones. The fake log is installed as the process's log sink for the object's life.
struct FakePlatform {
    std::shared_ptr<Platform::FakeSystemLog> log = std::make_shared<Platform::FakeSystemLog>();
    std::shared_ptr<Platform::FakePermissionServices> permissions =
        std::make_shared<Platform::FakePermissionServices>();
    std::shared_ptr<Platform::FakeAppPresence> presence = std::make_shared<Platform::FakeAppPresence>();
    std::shared_ptr<Platform::FakeProcesses> processes = std::make_shared<Platform::FakeProcesses>();
    std::shared_ptr<Platform::FakeScreens> screens = std::make_shared<Platform::FakeScreens>();
    std::shared_ptr<Platform::FakeLoginItems> loginItems = std::make_shared<Platform::FakeLoginItems>();
    std::shared_ptr<Platform::FakeSystemFacts> systemFacts = std::make_shared<Platform::FakeSystemFacts>();
    std::shared_ptr<Platform::FakePasteboard> pasteboard = std::make_shared<Platform::FakePasteboard>();
    std::shared_ptr<Platform::FakeWorkspace> workspace = std::make_shared<Platform::FakeWorkspace>();
    std::shared_ptr<Platform::FakeKeyEventPoster> keyEventPoster =
        std::make_shared<Platform::FakeKeyEventPoster>();
    std::shared_ptr<Platform::FakeKeyboardLayoutSource> keyboardLayouts =
        std::make_shared<Platform::FakeKeyboardLayoutSource>();
    std::shared_ptr<Platform::FakeKeyEventTap> keyEventTap = std::make_shared<Platform::FakeKeyEventTap>();
    std::shared_ptr<Platform::FakeKeyboardEventAccess> keyboardAccess =
        std::make_shared<Platform::FakeKeyboardEventAccess>();
    std::shared_ptr<Platform::FakeDesktopWatch> desktopWatch = std::make_shared<Platform::FakeDesktopWatch>();
    std::shared_ptr<Platform::FakeSoundPlayer> soundPlayer = std::make_shared<Platform::FakeSoundPlayer>();
    std::shared_ptr<Platform::FakeFileManager> fileManager = std::make_shared<Platform::FakeFileManager>();
    std::shared_ptr<Platform::FakeReduceMotionSetting> reduceMotion =
        std::make_shared<Platform::FakeReduceMotionSetting>();

    // The body runs after every member initialiser, so anything a fake logged while being built
    // went to the earlier sink and does not show in messages().
    FakePlatform() { Platform::SystemLog::install(log); }
    ~FakePlatform()
    {
        // If a second FakePlatform has installed its own log in the meantime, clearing the sink
        // here would cut that one off. With A made first and B second, destroying A leaves B's log
        // in place.
        if (Platform::SystemLog::installed() == log)
            Platform::SystemLog::install(nullptr);
    }
    // A copy would share the same log pointer, so whichever object died first would pass the check
    // in the destructor and uninstall the log while the other still needed it.
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // The messages logged so far, in order.
    QStringList messages() const
    {
        // A snapshot of the message texts alone: lines logged later do not appear in a list
        // already returned, and an empty log gives an empty list.
        QStringList result;
        for (const auto& entry : log->entries())
            result.append(entry.message);
        return result;
    }
};

} // namespace PellorinTest
