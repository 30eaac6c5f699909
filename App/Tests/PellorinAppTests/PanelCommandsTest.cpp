#include "Panel/PanelActions.h"
#include "Panel/PanelCommands.h"
#include "Panel/PanelViewModel.h"

#include "PellorinCore/CapturedClip.h"
#include "PellorinStorage/ClipStore.h"

#include "TestSupport/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Pellorin;
using PellorinTest::waitUntil;

namespace {

const QString plainTextType = QStringLiteral("public.utf8-plain-text");

QString titles(const QList<ClipItem>& items)
{
    QStringList result;
    for (const ClipItem& item : items)
        result << item.displayTitle();
    return result.join(QLatin1Char(','));
}

// Writes down every action the panel asks for, as "<action> <titles>".
class RecordingActions final : public PanelActions {
public:
    QStringList calls;

    void paste(const QList<ClipItem>& items, std::optional<bool> plainText) override
    {
        calls << (plainText.value_or(false) ? QStringLiteral("pastePlain ") : QStringLiteral("paste ")) +
                     titles(items);
    }
    void copy(const QList<ClipItem>& items, bool) override
    {
        calls << QStringLiteral("copy ") + titles(items);
    }
    void addToPasteStack(const QList<ClipItem>& items) override
    {
        calls << QStringLiteral("stack ") + titles(items);
    }
    void togglePasteStack() override { calls << QStringLiteral("toggleStack"); }
    void editText(const std::optional<ClipItem>& item, const std::optional<QUuid>&) override
    {
        calls << QStringLiteral("edit ") + (item ? item->displayTitle() : QString());
    }
    void showSettings() override { calls << QStringLiteral("settings"); }
};

class PanelCommandsTest : public testing::Test {
public:
    void SetUp() override
    {
        store = ClipStore::inMemory(QStringLiteral("device"));
        for (const char* text : {"apple", "banana", "cherry"}) {
            const QList<CapturedClip::Flavor> flavors{{plainTextType, QByteArray(text), 0}};
            store->ingest(CapturedClip(flavors, base.addMSecs(++clock)), false);
        }
        model = std::make_unique<PanelViewModel>(store, [](const QString&, const std::exception&) {});
        commands = std::make_unique<PanelCommands>(*model, actions, [this] { return visible; });
        // In the actions' record too, so that the order of hiding and acting shows.
        QObject::connect(commands.get(), &PanelCommands::hideRequested, [this] {
            panelCalls << QStringLiteral("hide");
            actions.calls << QStringLiteral("hide");
        });
        QObject::connect(commands.get(), &PanelCommands::previewToggleRequested,
                         [this] { panelCalls << QStringLiteral("togglePreview"); });
        QObject::connect(commands.get(), &PanelCommands::previewCloseRequested,
                         [this] { panelCalls << QStringLiteral("closePreview"); });
        model->prepareForShow();
        ASSERT_TRUE(waitUntil([&] { return model->items().size() == 3; }));
    }

    ClipItem shown(const QString& title) const
    {
        for (const ClipItem& item : model->items()) {
            if (item.displayTitle() == title)
                return item;
        }
        ADD_FAILURE() << "no card " << title.toStdString();
        return {};
    }

    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
    int clock = 0;
    std::shared_ptr<ClipStore> store;
    std::unique_ptr<PanelViewModel> model;
    RecordingActions actions;
    QStringList panelCalls;
    bool visible = true;
    std::unique_ptr<PanelCommands> commands;
};

struct EntryPoint {
    const char* name;
    std::function<void(PanelCommandsTest&, const ClipItem& card)> ask;
    QStringList expected;
};

// Every way the user asks for an action on items waits for a search still on its way, then acts on what
// it found: the keys on the selection (the first result), the card's menu, a double click on the card and a
// screen reader's Paste on it. The panel is out of the way before it hands items to be pasted or copied.
TEST_F(PanelCommandsTest, EveryEntryPointWaitsForPendingSearchResults)
{
    const QList<EntryPoint> entryPoints{
        {"Return",
         [](auto& t, const ClipItem&) { t.commands->perform(PanelAction::paste(false)); },
         {"hide", "paste banana"}},
        {"Ctrl+C",
         [](auto& t, const ClipItem&) { t.commands->perform(PanelAction::copy(false)); },
         {"hide", "copy banana"}},
        {"menu Paste as Plain Text",
         [](auto& t, const ClipItem& card) { t.commands->perform(PanelAction::paste(true), card); },
         {"hide", "pastePlain banana"}},
        {"menu Add to Paste Stack",
         [](auto& t, const ClipItem& card) {
             t.commands->perform(PanelAction(PanelAction::Kind::addToPasteStack), card);
         },
         {"stack banana"}},
        {"double click",
         [](auto& t, const ClipItem& card) {
             t.model->cancelPendingCollapse();
             t.commands->perform(PanelAction::paste(), card);
         },
         {"hide", "paste banana"}},
        {"screen reader Paste",
         [](auto& t, const ClipItem& card) { t.commands->perform(PanelAction::paste(), card); },
         {"hide", "paste banana"}},
    };
    for (const EntryPoint& entryPoint : entryPoints) {
        SCOPED_TRACE(entryPoint.name);
        actions.calls.clear();
        model->setSearchText(QString());
        ASSERT_TRUE(waitUntil([&] { return model->items().size() == 3 && !model->isAwaitingResults(); }));
        // The cherry, newest, is selected; the user types and acts before the search has answered.
        const ClipItem card = shown(QStringLiteral("banana"));
        model->setSearchText(QStringLiteral("ban"));
        ASSERT_TRUE(model->isAwaitingResults());
        entryPoint.ask(*this, card);
        EXPECT_TRUE(actions.calls.isEmpty())
            << "acted before the results: " << actions.calls.join(';').toStdString();
        ASSERT_TRUE(waitUntil([&] { return !actions.calls.isEmpty(); }));
        EXPECT_EQ(actions.calls, entryPoint.expected);
    }
}

TEST_F(PanelCommandsTest, CommandsActAtOnceWhenNoSearchIsPending)
{
    commands->perform(PanelAction::paste(true));
    commands->perform(PanelAction(PanelAction::Kind::editText), shown(QStringLiteral("apple")));
    commands->perform(PanelAction::paste(), shown(QStringLiteral("apple")));
    // Pasting and editing a text leave the panel first.
    EXPECT_EQ(actions.calls,
              (QStringList{"hide", "pastePlain cherry", "hide", "edit apple", "hide", "paste apple"}));
}

TEST_F(PanelCommandsTest, WaitingCommandIsDroppedWhenThePanelHidesOrANewerOneComes)
{
    model->setSearchText(QStringLiteral("ban"));
    commands->perform(PanelAction::copy(false));
    // A newer command replaces the one still waiting.
    commands->perform(PanelAction::paste(false));
    ASSERT_TRUE(waitUntil([&] { return !actions.calls.isEmpty(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(actions.calls, (QStringList{"hide", "paste banana"}));

    actions.calls.clear();
    model->setSearchText(QStringLiteral("app"));
    commands->perform(PanelAction::paste(false));
    visible = false;
    ASSERT_TRUE(waitUntil([&] { return !model->isAwaitingResults(); }));
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(actions.calls.isEmpty()) << actions.calls.join(';').toStdString();
}

} // namespace
