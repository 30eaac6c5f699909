/*
 * Checks how tracked windows and holds decide between a regular application and one that lives in
 * the tray. Showing a window makes the policy regular. Once the last window is closed and no hold
 * is left, the policy turns to accessory and the application is hidden, unless hiding is switched
 * off. Activation goes on after its call returns, so those tests wait for the callback. The fake
 * presence notes calls as text, and the assertions read that list together with the current
 * policy.
 */
#include "FakePlatform.h"

#include "VelmorSystem/AppWindows.h"

#include "TestSupport/TestHelpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Velmor;
using Platform::ActivationPolicy;

namespace {
class AppWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows.isIdle()) << "a previous test left a window tracked or a hold taken";
        windows.setHidesAppWhenLastCloses(true);
    }
    void TearDown() override
    {
        // show() activates in steps that outlive the test; they must not reach the next test's fakes.
        EXPECT_TRUE(PellorinTest::waitUntil([this] { return !windows.isActivating(); }));
        // Drops holds a test still has, for instance when a failed assertion ended it before its
        // release.
        while (windows.holdCount() > 0)
            windows.release();
        windows.setHidesAppWhenLastCloses(true);
    }

    // Closes the window and lets the close be noticed.
    static void closeWindow(QWidget& window)
    {
        window.close();
        QCoreApplication::processEvents();
    }

    QStringList callsAfterSetup() const { return platform.presence->calls; }

    // Must stay above windows, which is built from its presence: members are constructed in this
    // order and destroyed in reverse.
    FakePlatform platform;
    AppWindows windows{*platform.presence};
};
} // namespace

TEST_F(AppWindowsTest, ShowingTwiceTracksOnceAndOneCloseReturnsToTheTray)
{
    QWidget window;
    windows.show(&window);
    // If the second show counted again, one close would leave an entry behind and the application
    // would not return to the tray.
    windows.show(&window);
    EXPECT_TRUE(windows.hasOpenWindows());
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::regular);
    EXPECT_TRUE(window.isVisible());
    closeWindow(window);
    EXPECT_FALSE(windows.hasOpenWindows());
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::accessory);
    EXPECT_EQ(platform.presence->calls.count(QStringLiteral("hide")), 1);
}

TEST_F(AppWindowsTest, LastOfTwoWindowsDecides)
{
    QWidget first;
    QWidget second;
    windows.show(&first);
    windows.show(&second);
    closeWindow(first);
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::regular);
    EXPECT_FALSE(platform.presence->calls.contains(QStringLiteral("hide")));
    closeWindow(second);
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::accessory);
    EXPECT_TRUE(platform.presence->calls.contains(QStringLiteral("hide")));
}

TEST_F(AppWindowsTest, DestroyedWindowCountsAsClosed)
{
    // On the heap, because WA_DeleteOnClose makes Qt delete the widget.
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    windows.show(window);
    window->close();
    // Qt deletes such a window through the event loop, not inside close(), so the result has to be
    // awaited.
    ASSERT_TRUE(PellorinTest::waitUntil([this] { return !windows.hasOpenWindows(); }));
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::accessory);
}

TEST_F(AppWindowsTest, RefusedCloseKeepsTheWindowTracked)
{
    class Stubborn : public QWidget {
    protected:
        void closeEvent(QCloseEvent* event) override { event->ignore(); }
    } window;
    windows.show(&window);
    // The event is ignored, so the window stays open. Tracking must go by whether the window
    // really closed, not by the attempt.
    closeWindow(window);
    EXPECT_TRUE(windows.hasOpenWindows());
    windows.untrack(&window);
    EXPECT_FALSE(windows.hasOpenWindows());
}

TEST_F(AppWindowsTest, HoldKeepsTheApplicationUntilReleased)
{
    QWidget window;
    windows.hold();
    windows.show(&window);
    closeWindow(window);
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::regular);
    EXPECT_FALSE(platform.presence->calls.contains(QStringLiteral("hide")));
    // The return to the tray that the close could not make happens here, with no further window
    // event.
    windows.release();
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::accessory);
    EXPECT_TRUE(platform.presence->calls.contains(QStringLiteral("hide")));
}

TEST_F(AppWindowsTest, UnmatchedReleaseAndUntrackChangeNothing)
{
    QWidget stranger;
    windows.release();
    windows.untrack(&stranger);
    // A count of -1 would cancel out the next hold, so an unmatched release has to stop at zero.
    EXPECT_EQ(windows.holdCount(), 0);
    EXPECT_TRUE(platform.presence->calls.isEmpty());
}

TEST_F(AppWindowsTest, ReturnToMenuBarOnlyWhenIdleAndNeverHides)
{
    QWidget window;
    windows.track(&window);
    // Set by hand, so that a change made by returnToMenuBarIfIdle would show.
    platform.presence->policy = ActivationPolicy::regular;
    windows.returnToMenuBarIfIdle();
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::regular);
    windows.untrack(&window);
    // Drops whatever untrack noted, which leaves only the call under test in the list.
    platform.presence->calls.clear();
    platform.presence->policy = ActivationPolicy::regular;
    windows.returnToMenuBarIfIdle();
    EXPECT_EQ(platform.presence->calls, QStringList{QStringLiteral("policy:accessory")});
}

TEST_F(AppWindowsTest, WithoutHidingTheLastCloseOnlyChangesThePolicy)
{
    windows.setHidesAppWhenLastCloses(false);
    QWidget window;
    windows.show(&window);
    closeWindow(window);
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::accessory);
    EXPECT_FALSE(platform.presence->calls.contains(QStringLiteral("hide")));
}

TEST_F(AppWindowsTest, ActivationWithoutFallbackWhenTheApplicationBecomesActive)
{
    // The policy is regular already, so the exact list below has no policy entry.
    platform.presence->policy = ActivationPolicy::regular;
    bool done = false;
    windows.activate(nullptr, [&] { done = true; });
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }));
    EXPECT_EQ(platform.presence->calls, QStringList{QStringLiteral("activate")});
}

TEST_F(AppWindowsTest, ActivationFallsBackToTheForcedOneAndStillFrontsTheWindow)
{
    platform.presence->activateSucceeds = false;
    QWidget window;
    bool done = false;
    windows.activate(&window, [&] { done = true; });
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }));
    // The order matters: the application becomes regular, tries the ordinary activation, then the
    // forced one, and brings the window to the front last.
    EXPECT_EQ(platform.presence->calls,
              (QStringList{QStringLiteral("policy:regular"), QStringLiteral("activate"),
                           QStringLiteral("force"), QStringLiteral("front")}));
    EXPECT_EQ(platform.presence->lastFront, &window);
}

TEST_F(AppWindowsTest, WindowClosedDuringActivationIsLeftOut)
{
    platform.presence->policy = ActivationPolicy::regular;
    auto* window = new QWidget;
    bool done = false;
    windows.activate(window, [&] { done = true; });
    // Deleted between the call and its later steps. Activation must notice this, skip the window
    // and still run the callback.
    delete window;
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }));
    EXPECT_FALSE(platform.presence->calls.contains(QStringLiteral("front")));
}
