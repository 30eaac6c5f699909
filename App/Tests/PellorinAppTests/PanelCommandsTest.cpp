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

// One action does one thing, whichever way it is asked: on a card it takes that card (with the selection it
// is part of), without one the selection. It waits for a search still on its way when it acts on items,
// and runs at once when it only changes the panel or opens a window. Each row is asked as the keys, a
// card's menu, a screen reader or a button of the top bar ask it.
TEST_F(PanelCommandsTest, EachActionTakesItsCardOrTheSelectionAndWaitsOnlyWhenItActsOnItems)
{
    using Kind = PanelAction::Kind;
    QObject::connect(commands.get(), &PanelCommands::dialogRequested,
                     [this](const PanelDialog& dialog, const QString&) {
                         if (const auto* rename = std::get_if<PanelDialog::RenameItem>(&dialog.kind))
                             actions.calls << QStringLiteral("renameDialog ") + rename->item.displayTitle();
                         else if (const auto* create = std::get_if<PanelDialog::NewPinboard>(&dialog.kind))
                             actions.calls << QStringLiteral("newPinboardDialog ") + titles(create->adding);
                     });
    QObject::connect(commands.get(), &PanelCommands::previewToggleRequested,
                     [this] { actions.calls << QStringLiteral("togglePreview"); });
    QObject::connect(commands.get(), &PanelCommands::previewCloseRequested,
                     [this] { actions.calls << QStringLiteral("closePreview"); });

    struct Row {
        const char* name;
        PanelAction action;
        const char* card; // none: asked without a card
        QStringList expected;
        bool waits;
        const char* selectedAfter = nullptr;
    };
    const QList<Row> rows{
        // The keys: the selection is the cherry, the newest.
        {"Return", PanelAction::paste(false), nullptr, {"hide", "paste cherry"}, true},
        {"Ctrl+Alt+2", PanelAction::pasteShortcut(1, true), nullptr, {"hide", "pastePlain banana"}, true},
        {"Ctrl+C", PanelAction::copy(false), nullptr, {"hide", "copy cherry"}, true},
        {"Space", PanelAction(Kind::togglePreview), nullptr, {"togglePreview"}, false},
        {"Escape on the preview", PanelAction(Kind::closePreview), nullptr, {"closePreview"}, false},
        {"Escape", PanelAction(Kind::hidePanel), nullptr, {"hide"}, false},
        {"Ctrl+Comma", PanelAction(Kind::openSettings), nullptr, {"hide", "settings"}, false},
        {"the paste stack's shortcut", PanelAction(Kind::togglePasteStack), nullptr, {"toggleStack"}, false},
        {"a key the panel leaves alone", PanelAction(), nullptr, {}, false},
        // A card's menu, a double click and a screen reader, on the apple.
        {"Paste", PanelAction::paste(), "apple", {"hide", "paste apple"}, true},
        {"Paste as Plain Text", PanelAction::paste(true), "apple", {"hide", "pastePlain apple"}, true},
        {"Copy", PanelAction::copy(false), "apple", {"hide", "copy apple"}, true},
        {"Add to Paste Stack", PanelAction(Kind::addToPasteStack), "apple", {"stack apple"}, true},
        {"Preview", PanelAction(Kind::togglePreview), "apple", {"togglePreview"}, true, "apple"},
        {"Rename…", PanelAction(Kind::rename), "apple", {"renameDialog apple"}, true},
        {"New Pinboard…", PanelAction(Kind::newPinboard), "apple", {"newPinboardDialog apple"}, true},
        {"Edit Text…", PanelAction(Kind::editText), "apple", {"hide", "edit apple"}, true},
        {"Select", PanelAction(Kind::select), "apple", {}, false, "apple"},
        // The top bar's New Text and Settings.
        {"New Text", PanelAction::newText(std::nullopt), nullptr, {"hide", "edit "}, false},
    };
    const ClipItem cherry = shown(QStringLiteral("cherry"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<ClipItem> card =
            row.card ? std::optional(shown(QString::fromLatin1(row.card))) : std::nullopt;
        actions.calls.clear();
        model->setSelectedID(cherry.id);
        EXPECT_EQ(commands->perform(row.action, card), row.action.kind() != Kind::passThrough);
        EXPECT_EQ(actions.calls, row.expected);
        if (row.selectedAfter) {
            ASSERT_TRUE(model->selectedItem());
            EXPECT_EQ(model->selectedItem()->displayTitle(), QString::fromLatin1(row.selectedAfter));
        }

        // Again, asked before a search has answered.
        actions.calls.clear();
        model->setSearchText(QStringLiteral("e"));
        ASSERT_TRUE(model->isAwaitingResults());
        commands->perform(row.action, card);
        if (!row.expected.isEmpty()) {
            EXPECT_EQ(actions.calls.isEmpty(), row.waits) << actions.calls.join(';').toStdString();
        }
        ASSERT_TRUE(waitUntil([&] { return !model->isAwaitingResults(); }));
        if (!row.expected.isEmpty()) {
            EXPECT_FALSE(actions.calls.isEmpty()) << "acts once the results are in";
        }
        model->setSearchText(QString());
        ASSERT_TRUE(waitUntil([&] { return model->items().size() == 3 && !model->isAwaitingResults(); }));
    }
}

} // namespace
