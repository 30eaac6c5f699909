/*
 * Checks that screen lookup, panels and toasts pick the right monitor when the display has two.
 * The fixture splits the one test screen into two RandR monitors and joins them again afterwards,
 * waiting each time until Qt has followed. The tests then move the real pointer or a real window
 * with xdotool, ask ScreenSelection for a screen, and compare the answer and the resulting window
 * geometry with the monitor expected. Pointer, monitor and window changes reach Qt asynchronously,
 * so a step waits for its effect before the next one relies on it.
 */
#include "TestSupport/X11Peers.h"

#include "VelmorSystem/FloatingPanel.h"
#include "VelmorSystem/ScreenSelection.h"
#include "VelmorSystem/Toast.h"

#include "Platform/X11/Screens/X11Screens.h"

#include "TestSupport/TestHelpers.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Velmor;
using PellorinTest::runProcess;
using PellorinTest::waitUntil;

namespace {

// The test display (one 1280 x 800 screen) split into two RandR monitors side by side, as a desk with two
// monitors looks to X11 clients; Qt reports each as a QScreen of its own.
const QRect leftMonitor(0, 0, 640, 800);
// The left monitor covers columns 0 to 639 and this one 640 to 1279, so they touch without sharing
// a pixel.
const QRect rightMonitor(640, 0, 640, 800);

bool xrandr(const QStringList& arguments)
{
    return runProcess(QStringLiteral("xrandr"), arguments).exitCode == 0;
}

// Returns the frames in Qt's own order; the comparison in SetUp therefore also requires the left
// monitor to come first.
QList<QRect> qtScreens()
{
    QList<QRect> frames;
    for (const QScreen* screen : QGuiApplication::screens())
        frames.append(screen->geometry());
    return frames;
}

// True only once Qt reports the pointer at the point, since the lookups that follow may otherwise
// see the old position. If xdotool fails, the wait is skipped.
bool moveMouseTo(const QPoint& point)
{
    return X11Peers::xdotool(
               {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())}) &&
           waitUntil([point] { return QCursor::pos() == point; });
}

class TwoMonitorsX11Test : public ::testing::Test {
protected:
    // Constructed before SetUp runs, while the display is still one monitor, so it has to pick up
    // the split afterwards.
    Platform::X11Screens screens;

    void SetUp() override
    {
        // The geometry is width/millimetres x height/millimetres + x + y. The display's output is
        // assigned to the left monitor, and the right one is declared without any.
        ASSERT_TRUE(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("pellorin-left"),
                            QStringLiteral("640/170x800/210+0+0"), QStringLiteral("screen")}));
        ASSERT_TRUE(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("pellorin-right"),
                            QStringLiteral("640/170x800/210+640+0"), QStringLiteral("none")}));
        ASSERT_TRUE(waitUntil([] {
            return qtScreens() == QList<QRect>{leftMonitor, rightMonitor};
        })) << "Qt did not pick up the two monitors";
    }

    // GoogleTest runs this even after a fatal failure in SetUp, so either monitor may not exist.
    // Results are ignored so that both removals are tried, and the wait lets the next test start
    // from a single screen.
    void TearDown() override
    {
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("pellorin-left")});
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("pellorin-right")});
        waitUntil([] { return QGuiApplication::screens().size() == 1; });
    }
};

} // namespace

TEST_F(TwoMonitorsX11Test, ScreenUnderTheMouseIsTheMonitorThatHoldsThePointer)
{
    const std::pair<QPoint, QRect> cases[] = {
        {QPoint(10, 10), leftMonitor},
        {QPoint(639, 799), leftMonitor},
        // The line between the two belongs to the monitor it starts.
        {QPoint(640, 400), rightMonitor},
        {QPoint(1279, 0), rightMonitor},
    };
    for (const auto& [point, monitor] : cases) {
        ASSERT_TRUE(moveMouseTo(point));
        const std::optional<Platform::ScreenInfo> screen = ScreenSelection::underMouse(screens);
        ASSERT_TRUE(screen.has_value());
        EXPECT_EQ(screen->frame, monitor) << point.x() << "," << point.y();
    }
}

TEST_F(TwoMonitorsX11Test, FloatingPanelAndToastAppearOnTheMonitorUnderTheMouse)
{
    for (const QRect& monitor : {leftMonitor, rightMonitor}) {
        const QString side = monitor == leftMonitor ? QStringLiteral("left") : QStringLiteral("right");
        SCOPED_TRACE(side.toStdString());
        // Moves the pointer 200 pixels below the centre, on the left monitor to (319, 599). That
        // stays on the same monitor but clear of the panel, which is only 120 high and sits around
        // the middle.
        ASSERT_TRUE(moveMouseTo(monitor.center() + QPoint(0, 200)));

        // A panel is placed the way its owners place it: centred on the screen under the mouse.
        const std::optional<Platform::ScreenInfo> screen = ScreenSelection::underMouse(screens);
        ASSERT_TRUE(screen.has_value());
        QRect frame(0, 0, 400, 120);
        frame.moveCenter(screen->visibleFrame.center());
        FloatingPanel panel(screens, frame, WindowLevel::floating, /*focusable*/ false, /*clickable*/ true,
                            true, false, false, false);
        auto* label = new QLabel(QStringLiteral("Panel on the %1 monitor").arg(side), &panel);
        label->setAlignment(Qt::AlignCenter);
        (new QVBoxLayout(&panel))->addWidget(label);
        panel.show();
        const auto panelWindow = static_cast<quint32>(panel.winId());
        // Showing a window only sends requests to the server; its position is worth reading once
        // it is mapped, and may still settle after that.
        ASSERT_TRUE(waitUntil([&] { return X11Peers::isMapped(panelWindow); }));
        ASSERT_TRUE(waitUntil([&] { return X11Peers::rootGeometry(panelWindow) == frame; }))
            << "panel at " << X11Peers::rootGeometry(panelWindow).x();
        EXPECT_TRUE(monitor.contains(X11Peers::rootGeometry(panelWindow)));
        // The server's position and Qt's idea of which screen the panel belongs to are kept
        // separately, so both are checked.
        EXPECT_EQ(panel.screen()->geometry(), monitor);

        const QString title = QStringLiteral("Toast on the %1 monitor").arg(side);
        Toast::show(screens, title, std::nullopt, QStringLiteral("checkmark.circle.fill"),
                    WindowSharingType::readOnly);
        ASSERT_NE(Toast::current(), nullptr);
        const auto toastWindow = static_cast<quint32>(Toast::current()->panel()->winId());
        ASSERT_TRUE(waitUntil([&] { return X11Peers::isMapped(toastWindow); }));
        // xprop prints the value in quotes; including them in the search matches the whole title
        // and not just part of a longer one.
        EXPECT_TRUE(
            X11Peers::xprop(toastWindow, QStringLiteral("_NET_WM_NAME")).contains(u'"' + title + u'"'));
        const QRect toast = X11Peers::rootGeometry(toastWindow);
        EXPECT_TRUE(monitor.contains(toast)) << toast.x() << "," << toast.y();
        EXPECT_NEAR(toast.center().x(), monitor.center().x(), 1);
        // Measured from the full monitor, which holds while nothing reserves space at its lower
        // edge: the toast ends distanceFromBottom above 800.
        EXPECT_EQ(toast.bottom() + 1, monitor.bottom() + 1 - Toast::distanceFromBottom);
        X11Peers::screenshot(QStringLiteral("two-monitors-") + side);

        panel.hide();
        // The next toast replaces this one at once; the last one goes by itself.
    }
    // Keeps the last toast from carrying over into the next test, where the monitors are set up
    // anew.
    EXPECT_TRUE(waitUntil([] { return Toast::current() == nullptr; }, 10000));
}

TEST_F(TwoMonitorsX11Test, ScreenOfTheFrontWindowIsTheMonitorThatShowsIt)
{
    // Our own window is the front application's here: it carries the process number the lookup needs.
    QWidget front;
    front.setWindowTitle(QStringLiteral("front window"));
    front.setGeometry(100, 100, 400, 300);
    front.show();
    const auto id = static_cast<quint32>(front.winId());
    // The lookup goes by the frontmost window, so ours must be active before it is moved about.
    ASSERT_TRUE(X11Peers::activateUntilActive(id));
    const std::pair<QPoint, QRect> cases[] = {
        // Where the window goes, and the monitor that shows it; the mouse is on the other one.
        {QPoint(100, 100), leftMonitor},
        {QPoint(760, 300), rightMonitor},
    };
    for (const auto& [origin, monitor] : cases) {
        ASSERT_TRUE(
            X11Peers::xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(id),
                               QString::number(origin.x()), QString::number(origin.y())}));
        // Tests the centre rather than the exact origin, which leaves room for an offset added by
        // the window manager. At 400 x 300, the origin (760, 300) puts the centre near (959, 449),
        // well inside the right monitor.
        ASSERT_TRUE(waitUntil([&] { return monitor.contains(X11Peers::rootGeometry(id).center()); }));
        const QRect elsewhere = monitor == leftMonitor ? rightMonitor : leftMonitor;
        // With the pointer on the other monitor, a lookup that followed the mouse instead of the
        // window would return the wrong frame.
        ASSERT_TRUE(moveMouseTo(elsewhere.center()));
        const std::optional<Platform::ScreenInfo> screen = ScreenSelection::withFrontmostWindow(screens);
        ASSERT_TRUE(screen.has_value());
        EXPECT_EQ(screen->frame, monitor) << origin.x();
    }
}
