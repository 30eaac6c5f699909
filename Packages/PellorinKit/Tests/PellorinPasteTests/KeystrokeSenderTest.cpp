/*
 * Checks which key events a paste sends and which keystroke is chosen for the program in front.
 * KeystrokeSender takes the key of "v" from a KeyboardLayout and posts through a fake poster that
 * records events in order, so whole sequences can be compared. The choice of keystroke is tested
 * separately with a fake workspace and pasteboard, because choosing may also offer the primary
 * selection.
 */
#include "PellorinPaste/KeystrokeSender.h"

#include "PellorinPaste/KeyboardLayout.h"
#include "Platform/Fake/Keyboard/FakeKeyEventPoster.h"
#include "Platform/Fake/Keyboard/FakeKeyboardLayoutSource.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/SystemLog/FakeSystemLog.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"

#include <gtest/gtest.h>

using Event = Platform::FakeKeyEventPoster::Event;

namespace {

class KeystrokeSenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Key 60 differs from the fallback 55, so a sender that ignored the layout would be
        // noticed. The layout object already exists at this point but has not been asked for a key
        // yet.
        layouts->layouts = {{QStringLiteral("dvorak"), {{60, QStringLiteral("v")}}}};
        Platform::SystemLog::install(log);
    }
    // The installed log is global, so it is removed again to keep one test's log from receiving
    // messages of the next.
    void TearDown() override { Platform::SystemLog::install(nullptr); }
    void sendPaste() { Pellorin::KeystrokeSender::sendPaste(*poster, layout); }

    std::shared_ptr<Platform::FakeKeyboardLayoutSource> layouts =
        std::make_shared<Platform::FakeKeyboardLayoutSource>();
    std::shared_ptr<Platform::FakeKeyEventPoster> poster = std::make_shared<Platform::FakeKeyEventPoster>();
    std::shared_ptr<Platform::FakeSystemLog> log = std::make_shared<Platform::FakeSystemLog>();
    // Has to follow layouts, which it is constructed from, since members are initialised in
    // declaration order.
    Pellorin::KeyboardLayout layout{layouts};
};

} // namespace

TEST_F(KeystrokeSenderTest, PostsControlWithTheLayoutsKeyOfV)
{
    EXPECT_EQ(Pellorin::KeystrokeSender::pasteKeyCode(layout), 60);
    sendPaste();
    // An event is a key code and whether it goes down. Control encloses "v" on both sides:
    // released earlier, it would leave a plain "v"; released not at all, it would stay pressed for
    // the user.
    EXPECT_EQ(poster->posted, (std::vector<Event>{{37, true}, {60, true}, {60, false}, {37, false}}));
    EXPECT_EQ(poster->flushes, 1);
}

TEST_F(KeystrokeSenderTest, ReleasesHeldModifiersFirst)
{
    // Key 50 is the Shift key of the Shift+Insert case below. Left down, it would turn Ctrl+V into
    // Ctrl+Shift+V. The held keys are released before Control goes down and are not pressed again
    // afterwards.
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
    // Giving up is reported as exactly one error, so a paste that does nothing leaves a trace in
    // the log.
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries().front().level, Platform::LogLevel::Error);

    poster->control = 37;
    // Here the Control key exists but posting fails, and the sender must stop before it gets to
    // "v".
    poster->canPost = false;
    sendPaste();
    EXPECT_TRUE(poster->posted.empty());
}

TEST_F(KeystrokeSenderTest, EachKeystrokeIsPressedInsideItsModifiers)
{
    using Pellorin::PasteKeystroke;
    // Modifiers are released in the reverse order of pressing: Ctrl+Shift+V presses 37, 50, 60 and
    // releases 60, 50, 37.
    const struct {
        const char* what;
        PasteKeystroke keystroke;
        std::vector<Event> posted;
    } cases[] = {
        {"Ctrl+V", PasteKeystroke::controlV, {{37, true}, {60, true}, {60, false}, {37, false}}},
        {"Shift+Insert", PasteKeystroke::shiftInsert, {{50, true}, {118, true}, {118, false}, {50, false}}},
        {"Ctrl+Shift+V",
         PasteKeystroke::controlShiftV,
         {{37, true}, {50, true}, {60, true}, {60, false}, {50, false}, {37, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The poster adds to its list with each call, so the events of the previous case have to
        // go first.
        poster->posted.clear();
        Pellorin::KeystrokeSender::sendPaste(*poster, layout, c.keystroke);
        EXPECT_EQ(poster->posted, c.posted);
    }
    // Without an Insert key nothing is typed at all.
    poster->posted.clear();
    poster->insert.reset();
    Pellorin::KeystrokeSender::sendPaste(*poster, layout, PasteKeystroke::shiftInsert);
    EXPECT_TRUE(poster->posted.empty());
}

// The paste-key table: Ctrl+V where it pastes; Shift+Insert, with the primary selection set to the item,
// in terminals, Emacs and gvim, known by their desktop file's category, id or window class.
TEST_F(KeystrokeSenderTest, EachProgramInFrontGetsTheKeystrokeItPastesWith)
{
    using Pellorin::PasteKeystroke;
    Platform::FakeWorkspace workspace;
    Platform::FakePasteboard pasteboard;
    EXPECT_EQ(Pellorin::KeystrokeSender::keystrokeForFront(workspace, pasteboard),
              PasteKeystroke::controlV); // nothing in front

    // An empty argument leaves the field as it was initialised, so a case can show that the id or
    // the window class is enough by itself.
    const auto app = [](const char* id, const char* windowClass, bool terminal = false) {
        Platform::RunningApplication application{7, {}, {}, {}, {}};
        if (*id)
            application.bundleIdentifier = QString::fromLatin1(id);
        if (*windowClass)
            application.windowClass = QString::fromLatin1(windowClass);
        application.isTerminalEmulator = terminal;
        return application;
    };
    // Shift+Insert pastes the primary selection in these programs. Without one, a terminal gets
    // Ctrl+Shift+V instead, while Emacs and gvim keep Shift+Insert. Names must match as a whole:
    // "emacs-like-editor" gets plain Ctrl+V.
    const struct {
        const char* name;
        Platform::RunningApplication front;
        PasteKeystroke withPrimary;
        PasteKeystroke withoutPrimary;
    } cases[] = {
        {"editor", app("org.xfce.mousepad", "Mousepad"), PasteKeystroke::controlV, PasteKeystroke::controlV},
        {"terminal", app("debian-xterm", "XTerm", true), PasteKeystroke::shiftInsert,
         PasteKeystroke::controlShiftV},
        {"Emacs by its id", app("emacs", ""), PasteKeystroke::shiftInsert, PasteKeystroke::shiftInsert},
        {"Emacs by its window class", app("", "Emacs"), PasteKeystroke::shiftInsert,
         PasteKeystroke::shiftInsert},
        {"gvim by its window class", app("", "Gvim"), PasteKeystroke::shiftInsert,
         PasteKeystroke::shiftInsert},
        {"gvim by its id", app("gvim", "Gvim"), PasteKeystroke::shiftInsert, PasteKeystroke::shiftInsert},
        {"a name that only begins like one", app("emacs-like-editor", "Emacsish"), PasteKeystroke::controlV,
         PasteKeystroke::controlV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.frontmost = c.front;
        // A new pasteboard for each case lets the offer count start at zero.
        Platform::FakePasteboard withPrimary;
        // The call does more than answer: when it picks Shift+Insert it also offers the primary
        // selection, which the count below checks. Calling it twice for one paste could therefore
        // make two offers.
        EXPECT_EQ(Pellorin::KeystrokeSender::keystrokeForFront(workspace, withPrimary), c.withPrimary);
        // The user's primary selection is left alone where the keystroke does not read it.
        EXPECT_EQ(withPrimary.primaryOfferCount(), c.withPrimary == PasteKeystroke::controlV ? 0 : 1);
        Platform::FakePasteboard withoutPrimary;
        // The same program in front, but on a system without a primary selection.
        withoutPrimary.setHasPrimary(false);
        EXPECT_EQ(Pellorin::KeystrokeSender::keystrokeForFront(workspace, withoutPrimary), c.withoutPrimary);
    }
}
