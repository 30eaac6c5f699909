/*
 * Sends real X11 clicks at a button hosted in a floating panel while another application is
 * active. A clickable panel must hand the first click to the button and leave the other
 * application in front; a panel that takes no clicks must let the press reach the window below it.
 * Mapping, geometry and clicks arrive in their own time, so the tests poll for each before they go
 * on.
 */
#include "TestSupport/X11Peers.h"

#include "VelmorSystem/ClickThroughHostingView.h"
#include "VelmorSystem/FloatingPanel.h"

#include "Platform/X11/Screens/X11Screens.h"

#include "TestSupport/TestHelpers.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Velmor;
using PellorinTest::waitUntil;

namespace {

class ClickCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A floating panel whose content is a button, hosted the way the panels host their content.
struct HostedButtonPanel {
    HostedButtonPanel(Platform::Screens& screens, const QRect& frame, bool clickable)
        : panel(screens, frame, WindowLevel::floating, /*focusable*/ false, clickable, false, false, false,
                false)
    {
        button = new QPushButton(QStringLiteral("Paste"));
        host = new ClickThroughHostingView(button, &panel);
        auto* layout = new QVBoxLayout(&panel);
        // Without margins the host covers the whole panel, so a click in its middle lands on the
        // hosted content.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(host);
        // The lambda captures this, so the struct must not be copied or moved once it is built.
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    quint32 window() { return static_cast<quint32>(panel.winId()); }

    FloatingPanel panel;
    ClickThroughHostingView* host = nullptr;
    QPushButton* button = nullptr;
    int clicks = 0;
};

// Success means only that xdotool did its part; the click's effect has to be awaited by the
// caller.
bool clickAt(const QPoint& point)
{
    return X11Peers::xdotool({QStringLiteral("mousemove"), QString::number(point.x()),
                              QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
}

class ClickThroughHostingViewX11Test : public ::testing::Test {
protected:
    Platform::X11Screens screens;

    void SetUp() override
    {
        other = X11Peers::startOtherApplication(QStringLiteral("pellorin-front"));
        ASSERT_NE(other->window, 0u) << "xmessage did not come up";
    }
    std::unique_ptr<X11Peers::OtherApplication> other;
};

} // namespace

TEST_F(ClickThroughHostingViewX11Test, FirstClickOnAClickablePanelReachesTheContentAndLeavesTheFrontAlone)
{
    HostedButtonPanel hosted(screens, QRect(100, 450, 240, 80), /*clickable*/ true);
    hosted.panel.show();
    ASSERT_TRUE(waitUntil([&] { return X11Peers::isMapped(hosted.window()); }));
    // The click goes to a screen position, so the server's geometry must be right first, not just
    // Qt's.
    ASSERT_TRUE(
        waitUntil([&] { return X11Peers::rootGeometry(hosted.window()) == QRect(100, 450, 240, 80); }));
    ASSERT_EQ(X11Peers::activeWindow(), other->window);

    // The middle of the panel: 100 + 240 / 2 = 220 and 450 + 80 / 2 = 490.
    ASSERT_TRUE(clickAt(QPoint(220, 490)));
    EXPECT_TRUE(waitUntil([&] { return hosted.clicks == 1; })) << hosted.clicks;
    X11Peers::screenshot(QStringLiteral("click-through-clickable"));
    // The click pressed the button without making the panel the active window.
    EXPECT_EQ(X11Peers::activeWindow(), other->window);
    EXPECT_FALSE(hosted.panel.isActiveWindow());

    // A second click shows that the first one left the panel ready for more.
    ASSERT_TRUE(clickAt(QPoint(220, 490)));
    EXPECT_TRUE(waitUntil([&] { return hosted.clicks == 2; })) << hosted.clicks;
}

TEST_F(ClickThroughHostingViewX11Test, PanelThatTakesNoClicksPassesThemToTheWindowBelowPastItsContent)
{
    ClickCounter below;
    below.setGeometry(100, 450, 300, 200);
    below.show();
    ASSERT_TRUE(waitUntil([&] { return X11Peers::isMapped(static_cast<quint32>(below.winId())); }));
    // A window manager may shift the window when it adds a frame, so the place is read back from
    // the server.
    const QRect target = X11Peers::rootGeometry(static_cast<quint32>(below.winId()));

    HostedButtonPanel hosted(screens, target, /*clickable*/ false);
    hosted.panel.show();
    ASSERT_TRUE(waitUntil([&] { return X11Peers::isMapped(hosted.window()); }));
    ASSERT_TRUE(waitUntil([&] { return X11Peers::rootGeometry(hosted.window()) == target; }));
    X11Peers::screenshot(QStringLiteral("click-through-not-clickable"));

    ASSERT_TRUE(clickAt(target.center()));
    EXPECT_TRUE(waitUntil([&] { return below.presses == 1; }));
    // The press must not arrive twice: the window below gets it and the button does not.
    EXPECT_EQ(hosted.clicks, 0);
    EXPECT_TRUE(hosted.panel.isVisible());
}
