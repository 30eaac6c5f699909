/*
 * Passes no Wayland connection, so the session made must be the X11 one, with its parts checked by
 * the shared helper.
 */
#include "Composition/DesktopSession.h"
#include "Composition/SystemEnvironment.h"
#include "SessionParts.h"

#include <gtest/gtest.h>

using namespace Pellorin;

TEST(DesktopSessionX11Test, WithoutAWaylandCompositorTheX11SessionGivesEveryService)
{
    const std::unique_ptr<DesktopSession> session = SystemEnvironment::session(nullptr);
    PellorinTest::expectWholeParts(session->make(), WindowSystemKind::x11);
}
