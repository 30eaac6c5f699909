// The keymap our virtual keyboard types with is the compositor's own for the seat's keyboard, whatever
// XKB_DEFAULT_* say; the layout names decide only while the seat has no keyboard or its keymap is unusable.
#include "Platform/Wayland/Keyboard/WaylandKeyEventPoster.h"
#include "Platform/Wayland/Keyboard/WaylandKeyboardLayoutSource.h"
#include "Platform/Wayland/Keyboard/WaylandKeymap.h"
#include "Platform/Wayland/WaylandConnection.h"

#include "TestSupport/TestHelpers.h"

#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

namespace {

// xkb key codes (evdev + 8) of the keys that swap letters between US and German layouts.
constexpr Platform::KeyCode usZKey = 52;
constexpr Platform::KeyCode usYKey = 29;

} // namespace

TEST(WaylandKeymapTest, TheSeatKeyboardsKeymapIsTakenOverTheLayoutNames)
{
    const PellorinTest::ScopedEnvironment layoutNames("XKB_DEFAULT_LAYOUT", "us");

    // Another program's German keyboard, typed on once, is the seat's keyboard, as a German physical
    // keyboard set up in the compositor's own configuration would be.
    std::shared_ptr<Platform::WaylandConnection> other;
    std::optional<Platform::WaylandKeyEventPoster> german;
    {
        const PellorinTest::ScopedEnvironment germanNames("XKB_DEFAULT_LAYOUT", "de");
        other = std::make_shared<Platform::WaylandConnection>();
        german.emplace(other);
    }
    ASSERT_TRUE(german->isAvailable());
    const std::optional<Platform::KeyCode> control = german->controlKeyCode();
    ASSERT_TRUE(control);
    ASSERT_TRUE(german->postKey(*control, true));
    ASSERT_TRUE(german->postKey(*control, false));
    german->flush();

    auto connection = std::make_shared<Platform::WaylandConnection>();
    ASSERT_TRUE(connection->isConnected());
    const QByteArray keymap = connection->keyboardKeymap();
    ASSERT_FALSE(keymap.isEmpty()) << "the seat offered no keyboard keymap";

    const Platform::WaylandKeymap fromCompositor(keymap);
    ASSERT_TRUE(fromCompositor.isValid());
    EXPECT_EQ(fromCompositor.keyFor(XKB_KEY_y), usZKey);
    EXPECT_EQ(fromCompositor.keyFor(XKB_KEY_z), usYKey);
    const std::vector<Platform::KeyLayout> layouts =
        Platform::WaylandKeyboardLayoutSource(connection).candidateLayouts();
    ASSERT_FALSE(layouts.empty());
    EXPECT_TRUE(layouts.front().name.contains(QStringLiteral("German")))
        << layouts.front().name.toStdString();
    EXPECT_EQ(layouts.front().keyTexts.at(usZKey), QStringLiteral("y"));
    // Made without the program's connection it reads the same keymap, so its key codes match the poster's.
    const std::vector<Platform::KeyLayout> alone = Platform::WaylandKeyboardLayoutSource().candidateLayouts();
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(alone.front().name, layouts.front().name);

    // Our own keyboard types with the same keymap, so Ctrl+V is found on the German keyboard's keys.
    Platform::WaylandKeyEventPoster poster(connection);
    ASSERT_TRUE(poster.isAvailable());
    EXPECT_EQ(poster.pasteKeyCode(), fromCompositor.keyFor(XKB_KEY_v));

    // Without a keymap from the compositor the names decide: y where US keyboards have it.
    const Platform::WaylandKeymap fromNames;
    EXPECT_EQ(fromNames.keyFor(XKB_KEY_y), usYKey);
}

TEST(WaylandKeymapTest, AKeymapXkbcommonCannotReadFallsBackToTheLayoutNames)
{
    const PellorinTest::ScopedEnvironment layoutNames("XKB_DEFAULT_LAYOUT", "de");
    for (const QByteArray& text : {QByteArray("xkb_keymap { garbage"), QByteArray("\x01\x02\x03", 3)}) {
        const Platform::WaylandKeymap keymap(text);
        ASSERT_TRUE(keymap.isValid());
        EXPECT_EQ(keymap.keyFor(XKB_KEY_y), usZKey);
    }
}
