#include "PasteStackPanelHarness.h"

#include "Platform/X11/Screens/X11WindowStates.h"
#include "TestSupport/TestHelpers.h"

#include <QProcess>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Pellorin;
using PellorinTest::waitUntil;

namespace {

// Where the window stands on the root window, as another X client sees it.
std::optional<QPoint> onScreen(Velmor::FloatingPanel& panel)
{
    return Platform::X11WindowStates().rootPosition(panel.windowHandle());
}

} // namespace

// Under a real window manager the panel is framed, and moved by the manager when the user drags it;
// growing with the queue must keep it where it stands, not send it to the corner of the screen.
TEST(PasteStackPanelX11Test, PanelKeepsItsPlaceWhenTheQueueGrowsAndAfterTheUserMovedIt)
{
    PanelHarness h;
    // The screens are made up, the window manager is not: the panel asks the X server where it stands.
    h.screens.states = std::make_shared<Platform::X11WindowStates>();
    h.screen = QRect(0, 0, 1280, 800);
    h.stack->start();
    Velmor::FloatingPanel& panel = h.window();
    const QPoint first(1280 - 320 - 16, 12);
    ASSERT_TRUE(waitUntil([&] { return panel.isVisible() && onScreen(panel) == first; })) << "first place";

    h.add(makeItem(QStringLiteral("a")));
    h.add(makeItem(QStringLiteral("b")));
    EXPECT_TRUE(waitUntil([&] { return panel.height() == 224 && onScreen(panel) == first; }))
        << "after growing: " << onScreen(panel).value_or(QPoint(-1, -1)).x() << ","
        << onScreen(panel).value_or(QPoint(-1, -1)).y();

    // The user drags it: the window manager moves it, the program is not asked.
    const QPoint dragged(100, 300);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowmove"), QString::number(panel.windowHandle()->winId()),
                                 QString::number(dragged.x()), QString::number(dragged.y())}),
              0);
    ASSERT_TRUE(waitUntil([&] { return onScreen(panel) == dragged; })) << "moved by the window manager";
    h.add(makeItem(QStringLiteral("c")));
    EXPECT_TRUE(waitUntil([&] { return panel.height() == 270 && onScreen(panel) == dragged; }))
        << "after the drag";

    h.stack->stop();
    h.stack->start();
    EXPECT_TRUE(waitUntil([&] { return panel.isVisible() && onScreen(panel) == dragged; }))
        << "after a restart";
}
