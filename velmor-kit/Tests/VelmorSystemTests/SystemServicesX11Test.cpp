/*
 * Runs the X11 screen and presence services against a live display instead of a fake. A test shows
 * a real widget of its own process, waits until the X server reports the focus change, and then
 * compares what the service says with what X11Peers reads from the display. The presence tests
 * start a second application first, because there has to be a foreign window in front before ours
 * is activated for anything to be remembered as previous. Focus moves asynchronously, so steps
 * that depend on it are wrapped in a wait.
 */
#include "TestSupport/X11Peers.h"

#include "VelmorSystem/AppWindows.h"
#include "VelmorSystem/ScreenSelection.h"

#include "Platform/X11/AppPresence/X11AppPresence.h"
#include "Platform/X11/Screens/X11Screens.h"

#include "TestSupport/TestHelpers.h"

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Velmor;
using PellorinTest::waitUntil;

TEST(ScreensX11Test, FrontApplicationItsWindowsAndNoCompositor)
{
    Platform::X11Screens screens;
    ASSERT_EQ(screens.screens().size(), 1u);
    EXPECT_EQ(screens.screens().front().frame, QRect(0, 0, 1280, 800));
    EXPECT_FALSE(screens.compositorActive());

    QWidget window;
    window.setWindowTitle(QStringLiteral("front window"));
    window.setGeometry(700, 300, 400, 300);
    window.show();
    const auto id = static_cast<quint32>(window.winId());
    // The front-window queries below mean nothing until this window is active, so a failed
    // activation ends the test here.
    ASSERT_TRUE(X11Peers::activateUntilActive(id));
    EXPECT_EQ(screens.frontmostApplicationPid(), static_cast<qint64>(::getpid()));
    const auto windows = screens.onScreenWindows();
    ASSERT_TRUE(windows.has_value());
    ASSERT_FALSE(windows->empty());
    const Platform::WindowInfo& front = windows->front();
    EXPECT_EQ(front.ownerPid, static_cast<qint64>(::getpid()));
    EXPECT_EQ(front.layer, 0);
    ASSERT_TRUE(front.bounds.has_value());
    // Compared with the geometry the server reports rather than the one requested above, since a
    // window manager may place the window elsewhere.
    EXPECT_EQ(*front.bounds, X11Peers::rootGeometry(id));

    EXPECT_EQ(ScreenSelection::withFrontmostWindow(screens)->frame, QRect(0, 0, 1280, 800));
}

TEST(AppPresenceX11Test, LastWindowClosedGivesTheFrontBackToThePreviousApplication)
{
    auto presence = std::make_shared<Platform::X11AppPresence>();
    AppWindows windows(*presence);
    auto other = X11Peers::startOtherApplication(QStringLiteral("pellorin-previous"));
    ASSERT_NE(other->window, 0u);

    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Settings"));
    settings.resize(300, 200);
    (new QLineEdit(&settings))->setFocus();
    // The test itself sets no policy and requests no activation: both are expected to follow from
    // showing the window through AppWindows, just as closing it is expected to undo them.
    windows.show(&settings);
    const auto ours = static_cast<quint32>(settings.winId());
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == ours; }));
    EXPECT_TRUE(presence->isActive());
    EXPECT_EQ(presence->activationPolicy(), Platform::ActivationPolicy::regular);
    EXPECT_EQ(presence->previousWindow(), other->window);
    // Being the active window does not yet mean AppWindows has finished activating; the close must
    // not fall into that phase.
    ASSERT_TRUE(waitUntil([&] { return !windows.isActivating(); }));

    settings.close();
    ASSERT_TRUE(waitUntil([&] { return !windows.hasOpenWindows(); }));
    EXPECT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == other->window; }));
    EXPECT_FALSE(presence->isActive());
    EXPECT_EQ(presence->activationPolicy(), Platform::ActivationPolicy::accessory);
}

TEST(AppPresenceX11Test, SteppingBackActivatesThePreviousWindowWhileOursStaysOpen)
{
    auto presence = std::make_shared<Platform::X11AppPresence>();
    AppWindows windows(*presence);
    auto other = X11Peers::startOtherApplication(QStringLiteral("pellorin-before"));
    ASSERT_NE(other->window, 0u);

    QWidget window;
    window.resize(300, 200);
    // Here the presence is driven by hand and AppWindows is not told of the window, so stepping
    // back is tested apart from closing.
    presence->setActivationPolicy(Platform::ActivationPolicy::regular);
    presence->makeKeyAndOrderFront(&window);
    presence->activate();
    const auto ours = static_cast<quint32>(window.winId());
    // Active for this process too, not only for the window manager: Qt's own activation of a window it
    // maps, and its news of our coming forward, would otherwise arrive after the step back below.
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == ours && window.isActiveWindow(); }));

    presence->hide();
    EXPECT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == other->window; }));
    EXPECT_TRUE(window.isVisible());
    // Stepping back uses up the remembered window: 0 means none is stored until the next
    // activation records one.
    EXPECT_EQ(presence->previousWindow(), 0u);

    // Our own window is never remembered as the one to go back to.
    presence->activate();
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == ours; }));
    EXPECT_EQ(presence->previousWindow(), other->window);
    // Called while ours is already in front; the stored window has to survive that, or the next
    // step back would have nowhere to go.
    presence->activate();
    EXPECT_EQ(presence->previousWindow(), other->window);
}

TEST(AppPresenceX11Test, SteppingBackAgainAfterOurWindowCameForwardByItself)
{
    auto presence = std::make_shared<Platform::X11AppPresence>();
    auto other = X11Peers::startOtherApplication(QStringLiteral("pellorin-behind"));
    ASSERT_NE(other->window, 0u);

    QWidget window;
    window.resize(300, 200);
    presence->setActivationPolicy(Platform::ActivationPolicy::regular);
    presence->makeKeyAndOrderFront(&window);
    presence->activate();
    const auto ours = static_cast<quint32>(window.winId());
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == ours; }));
    // This first step back spends the window that activate() remembered, so the second one below
    // cannot rely on it.
    presence->hide();
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == other->window; }));

    // The user brings our window forward (a click, the window manager's switcher): the program is not
    // asked. A paste that steps back now must still reach the other application, not our window.
    ASSERT_TRUE(X11Peers::xdotool({QStringLiteral("windowactivate"), QString::number(ours)}));
    // Waits for the server and for the presence object: hide() should run once the presence has
    // itself noticed that our window is active.
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == ours && presence->isActive(); }));
    presence->hide();
    EXPECT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == other->window; }));
}
