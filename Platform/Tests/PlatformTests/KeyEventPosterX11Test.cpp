/*
 * Posts key events to an X server and checks them from outside the poster: a record tap listens
 * for what arrives, and xdotool holds keys down for the poster to report. The remaining test
 * covers servers that lack XTEST or do not exist, where posting must be refused without breaking
 * the other calls.
 */
#include "Platform/X11/Keyboard/X11KeyEventPoster.h"
#include "Platform/X11/Keyboard/X11RecordKeyEventTap.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/XvfbSession.h"
#include "TestSupport/X11Peers.h"

#include <gtest/gtest.h>

using namespace PellorinTest;
using Platform::KeyModifier;
using Platform::KeyPress;

namespace {

using X11Peers::xdotool;

} // namespace

TEST(X11KeyEventPosterTest, PostedKeysArriveAsTyped)
{
    Platform::X11RecordKeyEventTap tap;
    std::vector<KeyPress> presses;
    QObject::connect(&tap, &Platform::KeyEventTap::keyPressed,
                     [&](const KeyPress& p) { presses.push_back(p); });
    // The tap has to be listening before the first key is posted, since it cannot see events from
    // before its start.
    ASSERT_TRUE(tap.start());

    Platform::X11KeyEventPoster poster;
    // The key codes below are literals, so the test stops here if the keymap has Control somewhere
    // other than 37.
    ASSERT_EQ(poster.controlKeyCode(), Platform::KeyCode(37));
    EXPECT_TRUE(poster.postKey(37, true));
    EXPECT_TRUE(poster.postKey(55, true));
    EXPECT_TRUE(poster.postKey(55, false));
    EXPECT_TRUE(poster.postKey(37, false));
    poster.flush();
    ASSERT_TRUE(waitUntil([&] { return presses.size() >= 2; }));
    // Modifiers are those held before the press: Control itself (37) carries none, and 55 carries
    // Control. Four events were posted, but the releases add no entries.
    EXPECT_EQ(presses, (std::vector<KeyPress>{{37, false, {}}, {55, false, KeyModifier::Control}}));
    EXPECT_TRUE(poster.heldModifierKeys().empty());
}

TEST(X11KeyEventPosterTest, ReportsTheModifiersHeldDown)
{
    Platform::X11KeyEventPoster poster;
    ASSERT_TRUE(xdotool(
        {QStringLiteral("keydown"), QStringLiteral("shift"), QStringLiteral("alt"), QStringLiteral("b")}));
    // Read while the keys are down, compared after they are released, so a mismatch cannot leave
    // them held for later tests.
    std::vector<Platform::KeyCode> held = poster.heldModifierKeys();
    ASSERT_TRUE(xdotool(
        {QStringLiteral("keyup"), QStringLiteral("shift"), QStringLiteral("alt"), QStringLiteral("b")}));
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<Platform::KeyCode>{50, 64})); // Shift_L, Alt_L; not the letter
    EXPECT_TRUE(poster.heldModifierKeys().empty());
}

TEST(X11KeyEventPosterTest, WithoutXTestNothingIsPosted)
{
    const QByteArray display = qgetenv("DISPLAY");
    XvfbSession server;
    const bool started = server.start(false, {QStringLiteral("-extension"), QStringLiteral("XTEST")});
    // Put back before the assertion, which may leave the test early, so that later tests keep
    // their own display.
    qputenv("DISPLAY", display);
    ASSERT_TRUE(started) << qPrintable(server.error());
    Platform::X11KeyEventPoster poster(server.display());
    EXPECT_FALSE(poster.postKey(55, true));
    poster.flush();

    Platform::X11KeyEventPoster noServer(QStringLiteral(":65000"));
    EXPECT_FALSE(noServer.postKey(55, true));
    EXPECT_EQ(noServer.controlKeyCode(), std::nullopt);
    EXPECT_TRUE(noServer.heldModifierKeys().empty());
    noServer.flush();
}
