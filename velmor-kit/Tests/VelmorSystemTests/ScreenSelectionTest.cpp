/*
 * Checks how a screen is chosen: by the first large window in a list, by the mouse position, or by
 * the frontmost application's window with the mouse as fallback. Two coordinate systems meet here,
 * desktop rectangles with y downwards and screen frames with y upwards, and flipped converts
 * between them using the primary's height. The cases place mouse, main screen and windows on
 * different screens, so that the answer shows which rule produced it.
 */
#include "FakePlatform.h"

#include "VelmorSystem/ScreenSelection.h"

#include <gtest/gtest.h>

using namespace Velmor;
using Platform::ScreenInfo;
using Platform::WindowInfo;

namespace {
// Two screens side by side, the primary 1000x800 on the left, a taller 1200x1000 on the right whose top
// lies 100 above the primary's (desktop coordinates, y downwards).
const ScreenInfo left{QRect(0, 0, 1000, 800), QRect(0, 30, 1000, 770)};
const ScreenInfo right{QRect(1000, -100, 1200, 1000), QRect(1000, -100, 1200, 1000)};

WindowInfo window(qint64 pid, const QRect& bounds, int layer = 0, std::optional<double> alpha = std::nullopt)
{
    return {pid, layer, alpha, bounds};
}
} // namespace

TEST(ScreenSelectionTest, ScreenIndexTakesTheFirstLargeWindow)
{
    // Screen frames with the origin at the primary's bottom left, y upwards.
    const std::vector<QRectF> screens{QRectF(0, 0, 1000, 800), QRectF(1000, -100, 1200, 1000)};
    struct Case {
        const char* name;
        std::vector<QRectF> windows;
        std::optional<int> expected;
    };
    // Windows 100 wide or 100 high are passed over, while 200x300 is large enough. The window at y
    // 700 reaches up to 1000 although its screen ends at 900, so it need not lie wholly inside. In
    // the last row the first large window settles the matter even though it is on no screen; the
    // next one is not tried.
    const Case cases[] = {
        {"no windows", {}, std::nullopt},
        {"small windows only", {QRectF(10, 10, 100, 300), QRectF(10, 10, 300, 100)}, std::nullopt},
        {"skips the narrow one", {QRectF(1100, 10, 100, 300), QRectF(10, 10, 300, 300)}, 0},
        {"on the second screen", {QRectF(1500, 500, 300, 300)}, 1},
        {"low on the taller second screen", {QRectF(1500, 700, 200, 300)}, 1},
        {"first large window off every screen wins",
         {QRectF(-900, 10, 300, 300), QRectF(10, 10, 300, 300)},
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenSelection::screenIndex(c.windows, screens), c.expected) << c.name;
    EXPECT_EQ(ScreenSelection::screenIndex({QRectF(10, 10, 300, 300)}, {}), std::nullopt);
}

TEST(ScreenSelectionTest, FlipKeepsContainmentOfDesktopRectangles)
{
    // The new y is the primary's height less the rectangle's lower edge: 800 - (-100 + 1000) =
    // -100 here, and 800 - (800 + 600) = -600 below. Width, height and x stay as they are.
    EXPECT_EQ(ScreenSelection::flipped(right.frame, 800), QRectF(1000, -100, 1200, 1000));
    EXPECT_EQ(ScreenSelection::flipped(QRect(0, 800, 1000, 600), 800), QRectF(0, -600, 1000, 600));
}

TEST(ScreenSelectionTest, UnderMouseFirstContainingScreenElseMain)
{
    FakePlatform platform;
    platform.screens->screenList = {left, right};
    // The main screen is deliberately not the first in the list, so falling back to main cannot be
    // confused with taking the first.
    platform.screens->main = right;
    // The points 999,799 and 1000,10 lie on either side of the shared edge: the left screen's last
    // pixel and the right screen's first column.
    const std::pair<QPoint, ScreenInfo> cases[] = {
        {QPoint(10, 10), left},      {QPoint(999, 799), left},  {QPoint(1000, 10), right},
        {QPoint(1000, -100), right}, {QPoint(500, 900), right}, // below the primary: no screen holds it, the
                                                                // main screen answers
    };
    for (const auto& [mouse, expected] : cases) {
        platform.screens->mouse = mouse;
        EXPECT_EQ(ScreenSelection::underMouse(*platform.screens), expected) << mouse.x() << "," << mouse.y();
    }
    // With no screens and no main one there is nothing to fall back to, and the answer is empty.
    platform.screens->screenList.clear();
    platform.screens->main.reset();
    EXPECT_EQ(ScreenSelection::underMouse(*platform.screens), std::nullopt);
}

TEST(ScreenSelectionTest, FrontmostWindowChoosesItsScreen)
{
    FakePlatform platform;
    platform.screens->screenList = {left, right};
    platform.screens->main = left;
    platform.screens->mouse = QPoint(10, 10);
    platform.screens->frontPid = 77;
    // The list is searched in order and the fifth entry is the first to pass each test. The sixth
    // would pass too but lies on the left screen, and so do the mouse and the main screen, so only
    // the right window in the right order gives the expected result.
    platform.screens->windows = std::vector<WindowInfo>{
        window(12, QRect(10, 10, 500, 500)),         // another application
        window(77, QRect(10, 10, 500, 500), 20),     // its panel on another layer
        window(77, QRect(10, 10, 500, 500), 0, 0.0), // invisible
        window(77, QRect(1200, 100, 50, 50)),        // too small
        window(77, QRect(1200, 100, 400, 400), 0, 1.0),
        window(77, QRect(10, 10, 500, 500)),
    };
    EXPECT_EQ(ScreenSelection::withFrontmostWindow(*platform.screens), right);
}

TEST(ScreenSelectionTest, FrontmostWindowFallsBackToTheScreenUnderTheMouse)
{
    FakePlatform platform;
    platform.screens->screenList = {left, right};
    platform.screens->main = left;
    // Only the mouse is on the right screen. The main screen and the listed windows that have
    // bounds are on the left, so the expected answer can come from nowhere but the mouse.
    platform.screens->mouse = QPoint(1500, 10);
    struct Case {
        const char* name;
        std::optional<qint64> front;
        std::optional<std::vector<WindowInfo>> windows;
    };
    // Each row breaks the search at another point: no process to look for, no list to look in, or
    // no window that qualifies.
    const Case cases[] = {
        {"no front application", std::nullopt, std::vector<WindowInfo>{window(77, QRect(10, 10, 500, 500))}},
        {"no window list", 77, std::nullopt},
        {"only invisible windows", 77, std::vector<WindowInfo>{window(77, QRect(10, 10, 500, 500), 0, 0.0)}},
        {"only other layers", 77, std::vector<WindowInfo>{window(77, QRect(10, 10, 500, 500), 3)}},
        {"window without bounds", 77, std::vector<WindowInfo>{WindowInfo{77, 0, std::nullopt, std::nullopt}}},
    };
    for (const Case& c : cases) {
        platform.screens->frontPid = c.front;
        platform.screens->windows = c.windows;
        EXPECT_EQ(ScreenSelection::withFrontmostWindow(*platform.screens), right) << c.name;
    }
}
