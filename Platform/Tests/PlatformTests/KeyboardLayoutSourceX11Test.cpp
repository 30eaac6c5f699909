/*
 * Changes the X server's keyboard layout with setxkbmap or an XKB group lock and checks which key
 * the layout source says produces a given text. A fresh source shows that a layout is read
 * correctly, while one kept across a change shows that the change is signalled and then read. The
 * layout belongs to the whole server, so the fixture sets it back to us after each test.
 */
#include "Platform/X11/Keyboard/X11KeyboardLayoutSource.h"

#include "TestSupport/TestHelpers.h"

#include <xcb/xcb.h>
// The XKB header names a struct member explicit, which is a keyword in C++, so the word is renamed
// while the header is read.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <gtest/gtest.h>

using namespace PellorinTest;
using Platform::KeyLayout;

namespace {

bool setLayout(const QStringList& arguments)
{
    const ProcessResult result = runProcess(QStringLiteral("setxkbmap"), arguments);
    return result.finished && result.exitCode == 0;
}

// Looks up the other way round, from text to key. If several keys show the text, the first in the
// map's order wins.
std::optional<Platform::KeyCode> keyOf(const KeyLayout& layout, const QString& text)
{
    for (const auto& [key, shown] : layout.keyTexts) {
        if (shown == text)
            return key;
    }
    return std::nullopt;
}

// Locks the core keyboard's XKB group, as a layout switch key would.
void lockGroup(uint8_t group)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // The server accepts XKB requests only from a client that has announced its version, so this
    // must come before the lock.
    free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    // The 1 says that the group is to be locked, and the zeros leave modifiers and latches alone.
    // Groups count from zero, so 1 is the second layout.
    xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
    // A round trip with an unrelated request: its reply comes after the server has handled the
    // lock, so the lock is in force before the connection closes.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// TearDown also runs after a failed assertion, so a broken test does not pass its layout on to the
// next.
class X11KeyboardLayoutSourceTest : public testing::Test {
protected:
    void TearDown() override { setLayout({QStringLiteral("us")}); }
};

} // namespace

TEST_F(X11KeyboardLayoutSourceTest, KeysOfEachLayout)
{
    struct Case {
        QStringList setxkbmap;
        const char* text;
        Platform::KeyCode key;
    };
    const Case cases[] = {
        {{QStringLiteral("us")}, "v", 55},
        {{QStringLiteral("us")}, "a", 38},
        {{QStringLiteral("de")}, "z", 29}, // QWERTZ
        {{QStringLiteral("fr")}, "a", 24}, // AZERTY
        {{QStringLiteral("fr")}, "v", 55},
        {{QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
          QStringLiteral("dvorak")},
         "v",
         60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.setxkbmap.join(' ') + ' ' + c.text));
        ASSERT_TRUE(setLayout(c.setxkbmap));
        // Built after the layout is set, so each case tests a first read and not the handling of a
        // change.
        Platform::X11KeyboardLayoutSource source;
        const std::vector<KeyLayout> layouts = source.candidateLayouts();
        ASSERT_EQ(layouts.size(), 1u);
        EXPECT_EQ(keyOf(layouts.front(), QString::fromLatin1(c.text)), c.key);
    }
}

TEST_F(X11KeyboardLayoutSourceTest, ActiveGroupComesFirstAndSwitchingIsReported)
{
    ASSERT_TRUE(setLayout({QStringLiteral("-layout"), QStringLiteral("ru,us")}));
    Platform::X11KeyboardLayoutSource source;
    int changes = 0;
    QObject::connect(&source, &Platform::KeyboardLayoutSource::layoutChanged, [&] { ++changes; });

    std::vector<KeyLayout> layouts = source.candidateLayouts();
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[0].name, QStringLiteral("Russian"));
    // The Russian layout has no v at all. The same key, 55, shows м there and v in the us layout.
    EXPECT_EQ(keyOf(layouts[0], QStringLiteral("v")), std::nullopt);
    EXPECT_EQ(keyOf(layouts[0], QStringLiteral("м")), 55);
    EXPECT_EQ(keyOf(layouts[1], QStringLiteral("v")), 55);

    // Group 1 is us, the second of "ru,us". Once active it moves to the front and Russian drops to
    // second place.
    lockGroup(1);
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    layouts = source.candidateLayouts();
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(keyOf(layouts[0], QStringLiteral("v")), 55);
    EXPECT_EQ(layouts[1].name, QStringLiteral("Russian"));
}

TEST_F(X11KeyboardLayoutSourceTest, NewKeymapIsReportedAndRead)
{
    ASSERT_TRUE(setLayout({QStringLiteral("us")}));
    Platform::X11KeyboardLayoutSource source;
    int changes = 0;
    QObject::connect(&source, &Platform::KeyboardLayoutSource::layoutChanged, [&] { ++changes; });
    ASSERT_EQ(keyOf(source.candidateLayouts().at(0), QStringLiteral("v")), 55);

    ASSERT_TRUE(setLayout({QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
                           QStringLiteral("dvorak")}));
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    // The same source has to drop the keymap it read before: v moves from key 55 to key 60.
    EXPECT_EQ(keyOf(source.candidateLayouts().at(0), QStringLiteral("v")), 60);
}

TEST_F(X11KeyboardLayoutSourceTest, NoServerGivesNoLayouts)
{
    Platform::X11KeyboardLayoutSource source(QStringLiteral(":65000"));
    EXPECT_TRUE(source.candidateLayouts().empty());
}
