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
        ASSERT_TRUE(AppWindows::isIdle()) << "a previous test left a window tracked or a hold taken";
        AppWindows::setHidesAppWhenLastCloses(true);
    }
    void TearDown() override
    {
        // show() activates in steps that outlive the test; they must not reach the next test's fakes.
        EXPECT_TRUE(PellorinTest::waitUntil([] { return !AppWindows::isActivating(); }));
        while (AppWindows::holdCount() > 0)
            AppWindows::release();
        AppWindows::setHidesAppWhenLastCloses(true);
    }

    // Closes the window and lets the close be noticed.
    static void closeWindow(QWidget& window)
    {
        window.close();
        QCoreApplication::processEvents();
    }

    QStringList callsAfterSetup() const { return platform.presence->calls; }

    FakePlatform platform;
};
} // namespace

TEST_F(AppWindowsTest, ShowingTwiceTracksOnceAndOneCloseReturnsToTheTray)
{
    QWidget window;
    AppWindows::show(&window);
    AppWindows::show(&window);
    EXPECT_TRUE(AppWindows::hasOpenWindows());
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::regular);
    EXPECT_TRUE(window.isVisible());
    closeWindow(window);
    EXPECT_FALSE(AppWindows::hasOpenWindows());
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::accessory);
    EXPECT_EQ(platform.presence->calls.count(QStringLiteral("hide")), 1);
}

TEST_F(AppWindowsTest, LastOfTwoWindowsDecides)
{
    QWidget first;
    QWidget second;
    AppWindows::show(&first);
    AppWindows::show(&second);
    closeWindow(first);
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::regular);
    EXPECT_FALSE(platform.presence->calls.contains(QStringLiteral("hide")));
    closeWindow(second);
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::accessory);
    EXPECT_TRUE(platform.presence->calls.contains(QStringLiteral("hide")));
}

TEST_F(AppWindowsTest, DestroyedWindowCountsAsClosed)
{
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    AppWindows::show(window);
    window->close();
    ASSERT_TRUE(PellorinTest::waitUntil([] { return !AppWindows::hasOpenWindows(); }));
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::accessory);
}

TEST_F(AppWindowsTest, RefusedCloseKeepsTheWindowTracked)
{
    class Stubborn : public QWidget {
    protected:
        void closeEvent(QCloseEvent* event) override { event->ignore(); }
    } window;
    AppWindows::show(&window);
    closeWindow(window);
    EXPECT_TRUE(AppWindows::hasOpenWindows());
    AppWindows::untrack(&window);
    EXPECT_FALSE(AppWindows::hasOpenWindows());
}

TEST_F(AppWindowsTest, HoldKeepsTheApplicationUntilReleased)
{
    QWidget window;
    AppWindows::hold();
    AppWindows::show(&window);
    closeWindow(window);
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::regular);
    EXPECT_FALSE(platform.presence->calls.contains(QStringLiteral("hide")));
    AppWindows::release();
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::accessory);
    EXPECT_TRUE(platform.presence->calls.contains(QStringLiteral("hide")));
}

TEST_F(AppWindowsTest, UnmatchedReleaseAndUntrackChangeNothing)
{
    QWidget stranger;
    AppWindows::release();
    AppWindows::untrack(&stranger);
    EXPECT_EQ(AppWindows::holdCount(), 0);
    EXPECT_TRUE(platform.presence->calls.isEmpty());
}

TEST_F(AppWindowsTest, ReturnToMenuBarOnlyWhenIdleAndNeverHides)
{
    QWidget window;
    AppWindows::track(&window);
    platform.presence->policy = ActivationPolicy::regular;
    AppWindows::returnToMenuBarIfIdle();
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::regular);
    AppWindows::untrack(&window);
    platform.presence->calls.clear();
    platform.presence->policy = ActivationPolicy::regular;
    AppWindows::returnToMenuBarIfIdle();
    EXPECT_EQ(platform.presence->calls, QStringList{QStringLiteral("policy:accessory")});
}

TEST_F(AppWindowsTest, WithoutHidingTheLastCloseOnlyChangesThePolicy)
{
    AppWindows::setHidesAppWhenLastCloses(false);
    QWidget window;
    AppWindows::show(&window);
    closeWindow(window);
    EXPECT_EQ(platform.presence->policy, ActivationPolicy::accessory);
    EXPECT_FALSE(platform.presence->calls.contains(QStringLiteral("hide")));
}

TEST_F(AppWindowsTest, ActivationWithoutFallbackWhenTheApplicationBecomesActive)
{
    platform.presence->policy = ActivationPolicy::regular;
    bool done = false;
    AppWindows::activate(nullptr, [&] { done = true; });
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }));
    EXPECT_EQ(platform.presence->calls, QStringList{QStringLiteral("activate")});
}

TEST_F(AppWindowsTest, ActivationFallsBackToTheForcedOneAndStillFrontsTheWindow)
{
    platform.presence->activateSucceeds = false;
    QWidget window;
    bool done = false;
    AppWindows::activate(&window, [&] { done = true; });
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }));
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
    AppWindows::activate(window, [&] { done = true; });
    delete window;
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }));
    EXPECT_FALSE(platform.presence->calls.contains(QStringLiteral("front")));
}
