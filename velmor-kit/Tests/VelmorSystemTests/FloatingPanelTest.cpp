#include "VelmorSystem/FloatingPanel.h"

#include "Platform/Fake/Screens/FakeScreens.h"
#include "Platform/Fake/Screens/FakeWindowStates.h"

#include <QWindow>

#include <gtest/gtest.h>

using namespace Velmor;

// The panel asks its screens' window states, not the window system, to keep it off the task list and on
// every workspace, and takes their word for where it stands; without an answer it goes by its own place.
TEST(FloatingPanelTest, StatesAndPlaceComeFromTheScreensWindowStates)
{
    Platform::FakeScreens screens;
    auto states = std::make_shared<Platform::FakeWindowStates>();
    screens.states = states;
    std::optional<FloatingPanel> panel;
    panel.emplace(screens, QRect(100, 400, 200, 60), WindowLevel::floating, false, true, false, false, false,
                  false);
    screens.states.reset(); // the panel keeps what it was given, as a toast outlives the model's screens

    panel->show();
    ASSERT_NE(panel->windowHandle(), nullptr);
    EXPECT_EQ(states->skippingTaskbar, QList<QPointer<QWindow>>{panel->windowHandle()});
    EXPECT_EQ(states->onEveryWorkspace, QList<QPointer<QWindow>>{panel->windowHandle()});
    EXPECT_EQ(panel->screenPosition(), panel->pos());

    states->position = QPoint(420, 310);
    EXPECT_EQ(panel->screenPosition(), QPoint(420, 310));
    // Shown again while already visible, it asks for nothing more.
    panel->show();
    EXPECT_EQ(states->skippingTaskbar.size(), 1);
    panel.reset();
}
