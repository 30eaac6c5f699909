#include "PellorinPaste/KeystrokeSender.h"

#include "PellorinPaste/KeyboardLayout.h"
#include "Platform/Keyboard/FakeKeyEventPoster.h"
#include "Platform/Keyboard/FakeKeyboardLayoutSource.h"
#include "Platform/SystemLog/FakeSystemLog.h"

#include <gtest/gtest.h>

using Event = Platform::FakeKeyEventPoster::Event;

namespace {

class KeystrokeSenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        layouts->layouts = {{QStringLiteral("dvorak"), {{60, QStringLiteral("v")}}}};
        Platform::SystemLog::install(log);
    }
    void TearDown() override { Platform::SystemLog::install(nullptr); }
    void sendPaste() { Pellorin::KeystrokeSender::sendPaste(*poster, layout); }

    std::shared_ptr<Platform::FakeKeyboardLayoutSource> layouts =
        std::make_shared<Platform::FakeKeyboardLayoutSource>();
    std::shared_ptr<Platform::FakeKeyEventPoster> poster = std::make_shared<Platform::FakeKeyEventPoster>();
    std::shared_ptr<Platform::FakeSystemLog> log = std::make_shared<Platform::FakeSystemLog>();
    Pellorin::KeyboardLayout layout{layouts};
};

} // namespace

TEST_F(KeystrokeSenderTest, PostsControlWithTheLayoutsKeyOfV)
{
    EXPECT_EQ(Pellorin::KeystrokeSender::pasteKeyCode(layout), 60);
    sendPaste();
    EXPECT_EQ(poster->posted, (std::vector<Event>{{37, true}, {60, true}, {60, false}, {37, false}}));
    EXPECT_EQ(poster->flushes, 1);
}

TEST_F(KeystrokeSenderTest, ReleasesHeldModifiersFirst)
{
    poster->held = {50, 64};
    poster->control = 105;
    sendPaste();
    EXPECT_EQ(
        poster->posted,
        (std::vector<Event>{{50, false}, {64, false}, {105, true}, {60, true}, {60, false}, {105, false}}));
}

TEST_F(KeystrokeSenderTest, NeverTypesAPlainV)
{
    // Without a Control key, or when Control can't be pressed, "v" alone would land in the document.
    poster->control.reset();
    sendPaste();
    EXPECT_TRUE(poster->posted.empty());
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries().front().level, Platform::LogLevel::Error);

    poster->control = 37;
    poster->canPost = false;
    sendPaste();
    EXPECT_TRUE(poster->posted.empty());
}
