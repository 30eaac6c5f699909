#include "Composition/DesktopSession.h"
#include "Composition/SystemEnvironment.h"
#include "Platform/Wayland/WaylandConnection.h"
#include "SessionParts.h"

#include "TestSupport/KwinSession.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Pellorin;

// No X server runs beside these compositors: what the Wayland sessions borrow from X11 must still be there.
TEST(DesktopSessionWaylandTest, EachCompositorsSessionGivesEveryService)
{
    // sway, this test process's compositor, is a wlroots one.
    auto sway = std::make_shared<Platform::WaylandConnection>();
    ASSERT_TRUE(sway->isConnected()) << sway->error().toStdString();
    PellorinTest::expectWholeParts(SystemEnvironment::session(sway)->make(), WindowSystemKind::wayland);

    PellorinTest::KwinSession kwin;
    ASSERT_TRUE(kwin.start()) << kwin.error().toStdString();
    auto kwinConnection = std::make_shared<Platform::WaylandConnection>(kwin.socketPath());
    ASSERT_TRUE(kwinConnection->isConnected()) << kwinConnection->error().toStdString();
    ASSERT_TRUE(kwinConnection->isKwin());
    PellorinTest::expectWholeParts(SystemEnvironment::session(kwinConnection)->make(),
                                   WindowSystemKind::kwin);
}
