/*
 * Drives the paste key listener with a fake key tap, permission check and layout, and counts its
 * two callbacks: paste seen and permission lost. A press travels from the tap to the listener,
 * which compares the key with the layout's key for "v" and checks the modifiers. When the tap is
 * disabled, the listener tries to start it again if listening is still allowed, and otherwise
 * stops and reports the loss.
 */
#include "PellorinStack/PasteKeyListener.h"

#include "PellorinPaste/KeyboardLayout.h"
#include "Platform/Fake/Keyboard/FakeKeyEventTap.h"
#include "Platform/Fake/Keyboard/FakeKeyboardEventAccess.h"
#include "Platform/Fake/Keyboard/FakeKeyboardLayoutSource.h"

#include <gtest/gtest.h>

using Pellorin::PasteKeyListener;
using Platform::KeyModifier;
using Platform::KeyPress;

namespace {

class PasteKeyListenerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // "v" sits on key 60 and key 55 shows "k", so a listener that assumed the US position of V
        // would fail.
        layouts->layouts = {
            {QStringLiteral("dvorak"), {{60, QStringLiteral("v")}, {55, QStringLiteral("k")}}}};
        listener.setOnPermissionLost([this] { ++permissionLost; });
    }

    std::shared_ptr<Platform::FakeKeyboardLayoutSource> layouts =
        std::make_shared<Platform::FakeKeyboardLayoutSource>();
    Pellorin::KeyboardLayout layout{layouts};
    std::shared_ptr<Platform::FakeKeyEventTap> tap = std::make_shared<Platform::FakeKeyEventTap>();
    std::shared_ptr<Platform::FakeKeyboardEventAccess> access =
        std::make_shared<Platform::FakeKeyboardEventAccess>();
    int pastes = 0;
    int permissionLost = 0;
    // Declared last because its initializer uses the members above. It is also destroyed first,
    // while the tap and the counters its callbacks write to still exist.
    PasteKeyListener listener{[this] { ++pastes; }, tap, access, layout};
};

} // namespace

TEST_F(PasteKeyListenerTest, StartTwiceInstallsOnce)
{
    EXPECT_FALSE(listener.isRunning());
    EXPECT_TRUE(listener.start());
    EXPECT_TRUE(listener.start());
    EXPECT_TRUE(listener.isRunning());
    // A second start() succeeds without installing again; a second connection would report each
    // press twice.
    EXPECT_EQ(tap->installs, 1);
    tap->press({60, false, KeyModifier::Control});
    EXPECT_EQ(pastes, 1); // one connection, one report
}

TEST_F(PasteKeyListenerTest, StartWithoutATapFails)
{
    tap->startSucceeds = false;
    EXPECT_FALSE(listener.start());
    EXPECT_FALSE(listener.isRunning());
}

TEST_F(PasteKeyListenerTest, CountsOnlyFreshControlVOfTheCurrentLayout)
{
    ASSERT_TRUE(listener.start());
    struct Case {
        const char* what;
        KeyPress press;
        int pastes;
    };
    // The layout's "v" counts with Control, and Shift or Alt may be held too, but Super rules it
    // out. Insert is stricter: it counts with Shift and nothing else. A repeat of a held key is
    // not a new paste.
    const Case cases[] = {
        {"Ctrl+V", {60, false, KeyModifier::Control}, 1},
        {"Ctrl+Shift+V", {60, false, KeyModifier::Control | KeyModifier::Shift}, 1},
        {"Ctrl+Alt+V", {60, false, KeyModifier::Control | KeyModifier::Alt}, 1},
        {"auto-repeat", {60, true, KeyModifier::Control}, 0},
        {"Ctrl+Super+V", {60, false, KeyModifier::Control | KeyModifier::Super}, 0},
        {"plain V", {60, false, {}}, 0},
        {"Shift+V", {60, false, KeyModifier::Shift}, 0},
        {"US key of V", {55, false, KeyModifier::Control}, 0},
        {"Shift+Insert, a terminal's paste", {118, false, KeyModifier::Shift}, 1},
        {"Insert alone", {118, false, {}}, 0},
        {"Ctrl+Insert, a copy", {118, false, KeyModifier::Control}, 0},
        {"Shift+Alt+Insert", {118, false, KeyModifier::Shift | KeyModifier::Alt}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pastes = 0;
        tap->press(c.press);
        EXPECT_EQ(pastes, c.pastes);
    }
}

TEST_F(PasteKeyListenerTest, DisabledTapComesBackWhileListeningIsAllowed)
{
    ASSERT_TRUE(listener.start());
    // The fake still allows listening, so the listener restarts the tap within this call, and the
    // owner hears nothing of the interruption.
    tap->disable();
    EXPECT_TRUE(listener.isRunning());
    EXPECT_TRUE(tap->isRunning());
    EXPECT_EQ(permissionLost, 0);
    tap->press({60, false, KeyModifier::Control});
    EXPECT_EQ(pastes, 1);
}

TEST_F(PasteKeyListenerTest, DisabledTapWithoutPermissionStopsAndReportsOnce)
{
    ASSERT_TRUE(listener.start());
    access->listenAllowed = false;
    tap->disable();
    EXPECT_FALSE(listener.isRunning());
    EXPECT_EQ(permissionLost, 1);
    // The listener has already stopped, so another disable must not report the same loss again.
    tap->disable();
    EXPECT_EQ(permissionLost, 1);
    // The owner is kept for the next start.
    access->listenAllowed = true;
    ASSERT_TRUE(listener.start());
    access->listenAllowed = false;
    tap->disable();
    EXPECT_EQ(permissionLost, 2);
}

TEST_F(PasteKeyListenerTest, TapThatWontComeBackCountsAsLost)
{
    ASSERT_TRUE(listener.start());
    // Set after the first start, so it affects only the listener's attempt to restart. Permission
    // is still there, yet the owner is told just as if it were gone, since no more presses will be
    // heard.
    tap->startSucceeds = false;
    tap->disable();
    EXPECT_FALSE(listener.isRunning());
    EXPECT_EQ(permissionLost, 1);
}

TEST_F(PasteKeyListenerTest, StopEndsReports)
{
    listener.stop(); // idle: nothing happens
    ASSERT_TRUE(listener.start());
    listener.stop();
    EXPECT_FALSE(listener.isRunning());
    EXPECT_FALSE(tap->isRunning());
    tap->startSucceeds = true;
    ASSERT_TRUE(tap->start()); // someone else runs the tap: the stopped listener hears nothing
    tap->press({60, false, KeyModifier::Control});
    tap->disable();
    EXPECT_EQ(pastes, 0);
    EXPECT_EQ(permissionLost, 0);
}

TEST_F(PasteKeyListenerTest, DestructionStopsTheTap)
{
    {
        // The fixture's own listener is never started here, so only this one runs the shared tap.
        // The fixture also holds the tap, which keeps it alive to be asked after the scope ends.
        PasteKeyListener scoped([] {}, tap, access, layout);
        ASSERT_TRUE(scoped.start());
        ASSERT_TRUE(tap->isRunning());
    }
    EXPECT_FALSE(tap->isRunning());
}
