/*
 * Runs floating panels and the toast against a real X server and window manager. Another
 * application is started and made active before each test, and most checks are about leaving it
 * active while a panel takes keys, lets clicks through or simply appears. Input comes from
 * xdotool, and results are read from the server as well as from Qt, since the two can differ for a
 * while. That is why nearly every step polls before the next one builds on it.
 */
#include "TestSupport/X11Peers.h"

#include "VelmorSystem/FloatingPanel.h"
#include "VelmorSystem/Toast.h"

#include "Platform/X11/AppPresence/X11AppPresence.h"
#include "Platform/X11/Screens/X11Screens.h"

#include "TestSupport/TestHelpers.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Velmor;
using PellorinTest::waitUntil;

namespace {
class FloatingPanelX11Test : public ::testing::Test {
protected:
    Platform::X11Screens screens;

    void SetUp() override
    {
        other = X11Peers::startOtherApplication(QStringLiteral("pellorin-front"));
        ASSERT_NE(other->window, 0u) << "xmessage did not come up";
        // The baseline for the later comparisons: they mean nothing unless the other application
        // was active at the start.
        ASSERT_EQ(X11Peers::activeWindow(), other->window);
    }
    std::unique_ptr<X11Peers::OtherApplication> other;
};

class ClickCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};
} // namespace

TEST_F(FloatingPanelX11Test, FocusablePanelTakesTheKeysWhileTheApplicationInFrontStaysActive)
{
    FloatingPanel panel(screens, QRect(100, 400, 320, 80), WindowLevel::floating, /*focusable*/ true,
                        /*clickable*/ true,
                        /*shadow*/ true, /*transient*/ true, /*movable*/ false, /*resizable*/ false);
    auto* search = new QLineEdit(&panel);
    (new QVBoxLayout(&panel))->addWidget(search);
    // The grab brings the keys to the panel; Qt then hands them to the widget that has the focus
    // inside it.
    search->setFocus();
    panel.show();
    // Keys typed before the grab is in place would go to the application in front.
    ASSERT_TRUE(waitUntil([&] { return panel.hasKeyboardGrab(); }));
    EXPECT_FALSE(X11Peers::keyboardIsFree());

    ASSERT_TRUE(X11Peers::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                                   QStringLiteral("clip 42")}));
    EXPECT_TRUE(waitUntil([&] { return search->text() == QStringLiteral("clip 42"); }))
        << search->text().toStdString();
    EXPECT_EQ(X11Peers::activeWindow(), other->window);
    EXPECT_NE(X11Peers::activeWindow(), static_cast<quint32>(panel.winId()));
    X11Peers::screenshot(QStringLiteral("panel"));

    // The panel window never asks the window manager for focus and stays out of the task list.
    const QString hints = X11Peers::xprop(static_cast<quint32>(panel.winId()), QStringLiteral("WM_HINTS"));
    // xprop prints the input hint as True or False. False tells the window manager not to give
    // this window the focus, so the keys can come only through the grab.
    EXPECT_TRUE(hints.contains(QStringLiteral("False"))) << hints.toStdString();
    const QString state =
        X11Peers::xprop(static_cast<quint32>(panel.winId()), QStringLiteral("_NET_WM_STATE"));
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))) << state.toStdString();

    panel.hide();
    EXPECT_FALSE(panel.hasKeyboardGrab());
    // The panel reports the release at once, while the server may take a moment to free the
    // keyboard.
    EXPECT_TRUE(waitUntil([] { return X11Peers::keyboardIsFree(); }));
    EXPECT_EQ(X11Peers::activeWindow(), other->window);

    // Shown again, it takes the keyboard again.
    panel.show();
    EXPECT_TRUE(waitUntil([&] { return panel.hasKeyboardGrab(); }));
    panel.hide();
    EXPECT_TRUE(waitUntil([] { return X11Peers::keyboardIsFree(); }));
}

TEST_F(FloatingPanelX11Test, PanelThatIsNotFocusableLeavesTheKeyboardAlone)
{
    // The flags are, in order: not focusable, clickable, no shadow, not transient, not movable,
    // not resizable.
    FloatingPanel panel(screens, QRect(100, 400, 200, 60), WindowLevel::floating, false, true, false, false,
                        false, false);
    panel.show();
    // A grab would come with showing the panel, so looking before it is mapped would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return X11Peers::isMapped(static_cast<quint32>(panel.winId())); }));
    EXPECT_FALSE(panel.hasKeyboardGrab());
    EXPECT_TRUE(X11Peers::keyboardIsFree());
    EXPECT_EQ(X11Peers::activeWindow(), other->window);
}

TEST_F(FloatingPanelX11Test, PanelThatIsNotClickableLetsClicksThrough)
{
    ClickCounter below;
    below.setGeometry(100, 300, 300, 200);
    below.show();
    ASSERT_TRUE(waitUntil([&] { return X11Peers::isMapped(static_cast<quint32>(below.winId())); }));
    // Read back from the server, because the window manager may have moved the window from the
    // place it asked for.
    const QRect target = X11Peers::rootGeometry(static_cast<quint32>(below.winId()));

    FloatingPanel panel(screens, target, WindowLevel::floating, false, /*clickable*/ false, false, false,
                        false, false);
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return X11Peers::isMapped(static_cast<quint32>(panel.winId())); }));
    // The panel has to cover the window below before the click, or the press would get there
    // without passing through anything.
    ASSERT_TRUE(
        waitUntil([&] { return X11Peers::rootGeometry(static_cast<quint32>(panel.winId())) == target; }));
    const QPoint centre = target.center();
    X11Peers::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return below.presses == 1; }));
}

TEST_F(FloatingPanelX11Test, ToastAppearsUnderTheMouseAndGoesAwayByItself)
{
    ASSERT_TRUE(
        X11Peers::xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("200")}));
    // The pointer position must have reached Qt before the toast is shown.
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(300, 200); }));
    Toast::show(screens, QStringLiteral("Copied — press Ctrl+V to paste"), std::nullopt,
                QStringLiteral("doc.on.clipboard.fill"), WindowSharingType::readOnly);
    ASSERT_NE(Toast::current(), nullptr);
    // Kept as a plain number, because the toast and its panel are gone by the time the last check
    // needs it.
    const auto window = static_cast<quint32>(Toast::current()->panel()->winId());
    ASSERT_TRUE(waitUntil([&] { return X11Peers::isMapped(window); }));
    // The name is a regular expression, so the plus sign is escaped and the anchors demand the
    // whole title.
    EXPECT_TRUE(X11Peers::searchWindows(
                    {QStringLiteral("--name"), QStringLiteral("^Copied — press Ctrl\\+V to paste$")})
                    .contains(QString::number(window)));

    const QRect frame = X11Peers::rootGeometry(window);
    // The toast is centred on the screen, not on the pointer at 300, 200. The tolerance covers
    // rounding: a width of 200 starting at 540 has its QRect centre at 639.
    EXPECT_NEAR(frame.center().x(), 640, 1);
    // y plus height is the first row below the toast; QRect::bottom() would give one less. The
    // expected value counts up from a screen height of 800.
    EXPECT_EQ(frame.y() + frame.height(), 800 - Toast::distanceFromBottom);
    EXPECT_EQ(X11Peers::activeWindow(), other->window);
    X11Peers::screenshot(QStringLiteral("toast"));

    // The longer limit leaves the toast time to run out by itself.
    ASSERT_TRUE(waitUntil([] { return Toast::current() == nullptr; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !X11Peers::isMapped(window); }));
}

TEST_F(FloatingPanelX11Test, PanelStaysOnScreenWhenTheUserSwitchesWorkspace)
{
    FloatingPanel panel(screens, QRect(100, 400, 200, 60), WindowLevel::floating, false, /*clickable*/ true,
                        false, false, /*movable*/ true, false);
    panel.show();
    const auto window = static_cast<quint32>(panel.winId());
    ASSERT_TRUE(waitUntil([&] { return X11Peers::isMapped(window); }));
    ASSERT_TRUE(X11Peers::xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")}));
    const auto desktop = [] {
        return PellorinTest::runProcess(QStringLiteral("xdotool"), {QStringLiteral("get_desktop")})
            .standardOutput.trimmed();
    };
    // With a single workspace the switch would do nothing and the panel would stay mapped for the
    // wrong reason, so the test stops here.
    ASSERT_TRUE(waitUntil([&] { return desktop() == "1"; })) << "the window manager has one workspace";
    // A window left on the first workspace is unmapped by the manager shortly after the switch.
    QThread::msleep(300);
    EXPECT_TRUE(X11Peers::isMapped(window));
    // The display is shared with the tests that follow, so the first workspace is brought back.
    X11Peers::xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")});
}

TEST_F(FloatingPanelX11Test, PanelTheUserCannotMoveStandsWhereTheProgramPutIt)
{
    for (const bool movable : {false, true}) {
        SCOPED_TRACE(movable ? "movable" : "not movable");
        // A new panel for each round, so the move made in one does not carry over to the other.
        FloatingPanel panel(screens, QRect(100, 400, 200, 60), WindowLevel::floating, false, true, false,
                            false, movable, false);
        panel.show();
        const auto window = static_cast<quint32>(panel.winId());
        // Both conditions are needed: a move sent before the panel stands at 100, 400 could be
        // mixed up with its first placement.
        ASSERT_TRUE(waitUntil(
            [&] { return X11Peers::isMapped(window) && panel.screenPosition() == QPoint(100, 400); }));
        // Moved from outside, as a window manager taking the window over does for a moment: only a panel
        // the user may move goes along, and Qt's idea of the place agrees with the server's either way.
        ASSERT_TRUE(X11Peers::xdotool({QStringLiteral("windowmove"), QString::number(window),
                                       QStringLiteral("0"), QStringLiteral("0")}));
        // A movable panel stays at 0, 0 where it was pushed; a fixed one has to come back to 100,
        // 400.
        const QPoint expected = movable ? QPoint(0, 0) : QPoint(100, 400);
        EXPECT_TRUE(waitUntil([&] { return panel.pos() == expected && panel.screenPosition() == expected; }))
            << panel.pos().x() << "," << panel.pos().y() << " server " << panel.screenPosition().x() << ","
            << panel.screenPosition().y();
        // The condition is never true, so this lets the full 300 ms pass. The two checks after it
        // catch a panel that reached the right place and then moved again.
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(panel.pos(), expected);
        EXPECT_EQ(panel.screenPosition(), expected);
    }
}
