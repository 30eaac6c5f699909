/*
 * Sends real clicks and window activations to the X server through xdotool and checks what the
 * desktop watch reports for them. A Recorder is connected before start() so that no early signal
 * is missed, and it collects presses and activations. Delivery takes time, so the tests wait for
 * an expected count before they compare.
 */
#include "Platform/X11/Screens/X11DesktopWatch.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/X11Peers.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace PellorinTest;

namespace {

using X11Peers::xdotool;

struct Recorder {
    // The lambdas capture this, so a Recorder has to stay at the same address while the watch can
    // still emit.
    explicit Recorder(Platform::DesktopWatch& watch)
    {
        QObject::connect(&watch, &Platform::DesktopWatch::pointerPressed,
                         [this](QPoint position) { presses.append(position); });
        QObject::connect(&watch, &Platform::DesktopWatch::activeWindowChanged, [this] { ++activations; });
    }
    QList<QPoint> presses;
    int activations = 0;
};

std::unique_ptr<QWidget> window(const QRect& frame)
{
    auto widget = std::make_unique<QWidget>();
    widget->setGeometry(frame);
    widget->show();
    return widget;
}

} // namespace

TEST(X11DesktopWatchTest, SeesClicksAnywhereButNotTheWheel)
{
    Platform::X11DesktopWatch watch;
    Recorder recorder(watch);
    ASSERT_TRUE(watch.start());
    // Starting a running watch succeeds too; a doubled report would break the exact list compared
    // below.
    EXPECT_TRUE(watch.start());

    // On the bare desktop and on a window of another client alike; the click still reaches the window.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("50"),
                         QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("click"),
                         QStringLiteral("4"), QStringLiteral("click"), QStringLiteral("5")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("200"),
                         QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(waitUntil([&] { return recorder.presses.size() >= 2; }));
    // The condition never holds, so this waits out the full time and gives a late wheel or
    // duplicate press the chance to show up. Buttons 4 and 5 are the X11 wheel.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(recorder.presses, (QList<QPoint>{QPoint(40, 50), QPoint(300, 200)}));

    watch.stop();
    EXPECT_FALSE(watch.isRunning());
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(recorder.presses.size(), 2) << "nothing arrives after stop()";
    ASSERT_TRUE(watch.start()) << "a stopped watch starts again";
}

TEST(X11DesktopWatchTest, SeesTheActiveWindowChange)
{
    const auto first = window(QRect(50, 50, 200, 150));
    const auto second = window(QRect(400, 50, 200, 150));
    // The first window is active before the watch starts, so activating the second is a real
    // change.
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QString::number(first->winId())}));
    ASSERT_TRUE(waitUntil([&] { return first->isActiveWindow(); }, 10000));

    Platform::X11DesktopWatch watch;
    Recorder recorder(watch);
    ASSERT_TRUE(watch.start());
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QString::number(second->winId())}));
    ASSERT_TRUE(waitUntil([&] { return recorder.activations >= 1; }, 10000));
    EXPECT_TRUE(recorder.presses.isEmpty());
}
