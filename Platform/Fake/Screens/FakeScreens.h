/*
 * Serves the desktop's layout, pointer and window list straight from fields the test fills;
 * nothing is derived from anything else.
 */
#pragma once

#include "Platform/Fake/Screens/FakeWindowStates.h"
#include "Platform/Screens/Screens.h"

namespace Platform {

class FakeScreens : public Screens {
public:
    QPoint mouse;
    std::vector<ScreenInfo> screenList;
    // Independent of screenList: filling the list does not give a main screen, so a test that
    // needs both sets both.
    std::optional<ScreenInfo> main;
    std::optional<qint64> frontPid;
    // Absent and empty differ: unset means no window list is available, an empty vector means no
    // windows.
    std::optional<std::vector<WindowInfo>> windows;
    bool compositor = false;
    // A test on a real X server may hand in the X11 states instead.
    std::shared_ptr<WindowStates> states = std::make_shared<FakeWindowStates>();

    QPoint mouseLocation() override { return mouse; }
    std::vector<ScreenInfo> screens() override { return screenList; }
    std::optional<ScreenInfo> mainScreen() override { return main; }
    std::optional<qint64> frontmostApplicationPid() override { return frontPid; }
    std::optional<std::vector<WindowInfo>> onScreenWindows() override { return windows; }
    bool compositorActive() override { return compositor; }
    // Every caller shares the same object, so requests made through it can be checked in states.
    std::shared_ptr<WindowStates> windowStates() override { return states; }
};

} // namespace Platform
