#include "PellorinPaste/KeyboardLayout.h"
#include "PellorinPaste/KeystrokeSender.h"
#include "PellorinStack/PasteKeyListener.h"
#include "Platform/X11/Keyboard/X11KeyEventPoster.h"
#include "Platform/X11/Keyboard/X11KeyboardEventAccess.h"
#include "Platform/X11/Keyboard/X11KeyboardLayoutSource.h"
#include "Platform/X11/Keyboard/X11RecordKeyEventTap.h"

#include "TestSupport/TestHelpers.h"

#include <gtest/gtest.h>

using namespace PellorinTest;

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    const ProcessResult result = runProcess(program, arguments);
    return result.finished && result.exitCode == 0;
}

// The user's Ctrl+V heard through the test display's real key tap and layouts, as the paste stack hears it.
class PasteKeyListenerTest : public testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(layouts.get(), &Platform::KeyboardLayoutSource::layoutChanged,
                         [this] { ++layoutChanges; });
    }
    void TearDown() override
    {
        if (layoutChanged)
            run(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
    }

    // Switches the display's layout and waits until our layout source has heard of it.
    void switchLayout(const QStringList& setxkbmap)
    {
        const int before = layoutChanges;
        ASSERT_TRUE(run(QStringLiteral("setxkbmap"), setxkbmap));
        layoutChanged = true;
        ASSERT_TRUE(waitUntil([&] { return layoutChanges > before; }));
    }

    std::shared_ptr<Platform::X11KeyboardLayoutSource> layouts =
        std::make_shared<Platform::X11KeyboardLayoutSource>();
    Pellorin::KeyboardLayout layout{layouts};
    Platform::X11KeyEventPoster poster;
    int layoutChanges = 0;
    bool layoutChanged = false;
};

} // namespace

TEST_F(PasteKeyListenerTest, ListenerCountsEachPhysicalCtrlVOnce)
{
    auto tap = std::make_shared<Platform::X11RecordKeyEventTap>();
    int pastes = 0;
    int presses = 0;
    QObject::connect(tap.get(), &Platform::KeyEventTap::keyPressed, [&] { ++presses; });
    Pellorin::PasteKeyListener listener([&] { ++pastes; }, tap,
                                        std::make_shared<Platform::X11KeyboardEventAccess>(), layout);
    ASSERT_TRUE(listener.start());

    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    ASSERT_TRUE(waitUntil([&] { return pastes == 1; }));

    // Held long enough for the server to repeat the key a few times.
    presses = 0;
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl+v")}));
    const bool repeated = waitUntil([&] { return presses >= 4; });
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl+v")}));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(pastes, 2);

    // Ctrl+Super+V is another command; the plain "x" after it shows that its presses have arrived.
    presses = 0;
    ASSERT_TRUE(run(QStringLiteral("xdotool"),
                    {QStringLiteral("key"), QStringLiteral("ctrl+super+v"), QStringLiteral("x")}));
    ASSERT_TRUE(waitUntil([&] { return presses >= 4; }));
    EXPECT_EQ(pastes, 2);

    // Our own synthetic paste is a Ctrl+V like any other: filtering it is the paste stack's business.
    Pellorin::KeystrokeSender::sendPaste(poster, layout);
    EXPECT_TRUE(waitUntil([&] { return pastes == 3; }));
}

TEST_F(PasteKeyListenerTest, ListenerFollowsTheLayoutsKeyOfV)
{
    switchLayout({QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
                  QStringLiteral("dvorak")});
    auto tap = std::make_shared<Platform::X11RecordKeyEventTap>();
    int pastes = 0;
    int presses = 0;
    QObject::connect(tap.get(), &Platform::KeyEventTap::keyPressed, [&] { ++presses; });
    Pellorin::PasteKeyListener listener([&] { ++pastes; }, tap,
                                        std::make_shared<Platform::X11KeyboardEventAccess>(), layout);
    ASSERT_TRUE(listener.start());
    // Key 55 shows "k" on Dvorak: Ctrl on that key is no paste; the key that shows "v" is.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+k")}));
    ASSERT_TRUE(waitUntil([&] { return presses >= 2; }));
    EXPECT_EQ(pastes, 0);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(waitUntil([&] { return pastes == 1; }));
}
