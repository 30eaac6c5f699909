/*
 * Answers Screens queries from public fields, so a test can describe a desktop without having a
 * display.
 */
#pragma once

#include "Platform/Screens/Screens.h"

namespace Platform {

class FakeScreens : public Screens {
public:
    QPoint mouse;
    std::vector<ScreenInfo> screenList;
    std::optional<ScreenInfo> main;
    std::optional<qint64> frontPid;
    // Unset means the list cannot be read; an empty vector means a desktop without windows.
    std::optional<std::vector<WindowInfo>> windows;
    bool compositor = false;

    QPoint mouseLocation() override { return mouse; }
    std::vector<ScreenInfo> screens() override { return screenList; }
    std::optional<ScreenInfo> mainScreen() override { return main; }
    std::optional<qint64> frontmostApplicationPid() override { return frontPid; }
    std::optional<std::vector<WindowInfo>> onScreenWindows() override { return windows; }
    bool compositorActive() override { return compositor; }
};

} // namespace Platform
