#include "Composition/AppShell.h"
#include "Support/AppShortcuts.h"
#include "Model/AppModel.h"
#include "FakeAppEnvironment.h"
#include "Support/AppSettings.h"
#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/ClipQuery.h"
#include "Services/PasteService.h"
#include "Services/CaptureService.h"
#include "Stack/PasteStack.h"
#include "Stack/StackPanelController.h"
#include "Model/ErrorReports.h"

#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Fake/Keyboard/FakeKeyEventPoster.h"
#include "Platform/Fake/Keyboard/FakeKeyEventTap.h"
#include "Platform/Fake/Keyboard/FakeKeyboardEventAccess.h"
#include "Platform/Fake/Keyboard/FakeKeyboardLayoutSource.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "TestSupport/TestHelpers.h"
#include "VelmorSystem/FloatingPanel.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Pellorin;
using PellorinTest::waitUntil;

namespace {

const QString plainTextType = QStringLiteral("public.utf8-plain-text");

// The root model with every outside service faked: the stack as the shortcut, the capture and the paste
// service drive it.
class PasteStackWiringTest : public testing::Test {
protected:
    void SetUp() override
    {
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = dir.path() + QStringLiteral("/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data");
        environment.pasteboard = pasteboard;
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        auto fakeShortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
        shortcuts = fakeShortcuts.get();
        environment.shortcuts = std::move(fakeShortcuts);
        environment.keyEventPoster = std::make_shared<Platform::FakeKeyEventPoster>();
        environment.keyboardLayouts = std::make_shared<Platform::FakeKeyboardLayoutSource>();
        environment.keyEventTap = tap;
        environment.keyboardAccess = std::make_shared<Platform::FakeKeyboardEventAccess>();
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&, bool) {};
        environment.beep = [] {};
        model = std::make_unique<AppModel>(std::move(environment));
        shell = std::make_unique<AppShell>(*model, PellorinTest::fakeShellDesktop(platform));
        model->settings().setHasCompletedOnboarding(true);
        model->start();
    }

    void copy(const QByteArray& text)
    {
        pasteboard->copy({Platform::FakePasteboard::makeItem({{plainTextType, text}})});
    }
    QStringList queue()
    {
        QStringList texts;
        for (const ClipItem& item : model->stack().queue().items())
            texts << item.previewText;
        return texts;
    }
    QByteArray clipboardText()
    {
        const auto items = pasteboard->items();
        return items.isEmpty() ? QByteArray() : items.first()->data(plainTextType).value_or(QByteArray());
    }
    void pressPaste() { tap->press({55, false, Platform::KeyModifier::Control}); }

    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::shared_ptr<Platform::FakePasteboard> pasteboard = std::make_shared<Platform::FakePasteboard>();
    std::shared_ptr<Platform::FakeKeyEventTap> tap = std::make_shared<Platform::FakeKeyEventTap>();
    Platform::FakeGlobalShortcuts* shortcuts = nullptr;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppShell> shell;
};

} // namespace

TEST_F(PasteStackWiringTest, ShortcutStartsTheStackCopiesQueueAndPastesAdvanceIt)
{
    EXPECT_FALSE(model->isPasteStackActive());
    ASSERT_TRUE(shortcuts->press(AppShortcuts::togglePasteStack));
    ASSERT_TRUE(model->isPasteStackActive());
    EXPECT_TRUE(model->stack().canAdvanceAutomatically());
    ASSERT_NE(model->stack().panel(), nullptr);
    EXPECT_TRUE(static_cast<StackPanelController*>(model->stack().panel())->panel().isVisible());
    EXPECT_EQ(ErrorReports::state(*model).value(QStringLiteral("pasteStackActive")), QStringLiteral("true"));
    EXPECT_TRUE(queue().isEmpty());

    copy("one");
    ASSERT_TRUE(waitUntil([&] { return queue() == QStringList{QStringLiteral("one")}; }));
    copy("two");
    ASSERT_TRUE(waitUntil([&] {
        return queue() == (QStringList{QStringLiteral("one"), QStringLiteral("two")});
    }));
    // The head goes back on the clipboard, marked as ours so the capture leaves it alone.
    ASSERT_TRUE(waitUntil([&] { return clipboardText() == "one"; }));
    EXPECT_TRUE(pasteboard->items().first()->types().contains(QStringLiteral("app.pellorin.own")));
    // A copy found again in the history moves to the end.
    copy("one");
    ASSERT_TRUE(waitUntil([&] {
        return queue() == (QStringList{QStringLiteral("two"), QStringLiteral("one")}) &&
               clipboardText() == "two";
    }));

    pressPaste();
    pasteboard->noteServedRequest(); // the target fetches "two"
    ASSERT_TRUE(
        waitUntil([&] { return queue() == QStringList{QStringLiteral("one")} && clipboardText() == "one"; }));
    pressPaste();
    pasteboard->noteServedRequest();
    ASSERT_TRUE(waitUntil([&] { return !model->isPasteStackActive(); }));
    EXPECT_FALSE(static_cast<StackPanelController*>(model->stack().panel())->panel().isVisible());

    // Stopped: copies are history only.
    const qint64 items = model->store().statistics().itemCount;
    copy("three");
    ASSERT_TRUE(waitUntil([&] { return model->store().statistics().itemCount == items + 1; }));
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(queue().isEmpty());
}

TEST_F(PasteStackWiringTest, OwnSyntheticPasteIsNotTakenForTheUsers)
{
    model->togglePasteStack();
    copy("one");
    ASSERT_TRUE(waitUntil([&] { return queue().size() == 1; }));
    copy("two");
    ASSERT_TRUE(waitUntil([&] { return queue().size() == 2; }));
    // The paste service announces its keystroke before it sends it.
    model->pasting().willSimulatePaste();
    pressPaste();
    pasteboard->noteServedRequest();
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(queue().size(), 2);
    // The history paste wrote its item (the capture passes over the service's own write) ...
    bool written = false;
    model->pasting().writeToPasteboard({model->stack().queue().items().last()}, false, false, false,
                                       [&](bool done) { written = done; });
    ASSERT_TRUE(waitUntil([&] { return written && clipboardText() == "two"; }));
    // ... and afterwards the stack's head goes back.
    model->pasting().didSimulatePaste();
    ASSERT_TRUE(waitUntil([&] { return clipboardText() == "one"; }));

    model->togglePasteStack();
    EXPECT_FALSE(model->isPasteStackActive());
}

// A paste from the history panel into a target slow to fetch: the user presses Ctrl+V 0.85 s after the
// paste announced its keystroke, before the target has fetched. That press pastes the history item once
// more; it must not drop the stack's head, which was never pasted.
TEST_F(PasteStackWiringTest, APressDuringAHistoryPasteIntoASlowTargetSkipsNoItem)
{
    platform.permissions->postEvents = true;
    model->togglePasteStack();
    copy("one");
    ASSERT_TRUE(waitUntil([&] { return queue().size() == 1; }));
    copy("two");
    ASSERT_TRUE(waitUntil([&] { return queue().size() == 2 && clipboardText() == "one"; }));
    std::optional<ClipItem> two;
    for (const ClipItem& item : model->store().items(ClipQuery(QString(), {}, 10)))
        if (item.previewText == QStringLiteral("two"))
            two = item;
    ASSERT_TRUE(two);

    bool pressed = false;
    // After the model's own handler, which holds the stack for our keystroke.
    QObject::connect(&model->pasting(), &PasteService::willSimulatePaste, [&] {
        QTimer::singleShot(850, Qt::PreciseTimer, [&] {
            pressPaste();
            pressed = true;
        });
        QTimer::singleShot(900, Qt::PreciseTimer, [&] { pasteboard->noteServedRequest(); });
    });
    model->pasting().paste({*two});
    ASSERT_TRUE(waitUntil(
        [&] { return pressed && !model->pasting().isPasting() && clipboardText() == "one"; }, 10000));
    // An advance started by the press would be over by now.
    waitUntil([] { return false; }, 1200);
    EXPECT_EQ(queue(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(clipboardText(), "one");
}
