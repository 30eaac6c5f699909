/*
 * Runs the real AppModel and AppShell on a fake platform and checks what the user would see after
 * a key, a click or a screen reader's action. Clips go straight into the store, the view model
 * loads them into its list, and keys enter through the panel's handleKey; results are read from
 * the model, the store's count and the fake pasteboard. Much of this finishes later on the event
 * loop, so tests wait for a state before they check or use it. Each test gets a fresh fixture with
 * three clips, the newest one selected.
 */
#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "FakeAppEnvironment.h"
#include "Panel/CardStrip.h"
#include "Panel/PanelController.h"
#include "Panel/PanelMenu.h"
#include "Panel/PanelView.h"
#include "Panel/PanelViewModel.h"
#include "Panel/PinboardBar.h"
#include "Panel/SearchField.h"
#include "PellorinCore/CapturedClip.h"
#include "Stack/PasteStack.h"
#include "VelmorSystem/FloatingPanel.h"
#include "VelmorSystem/Mnemonics.h"
#include "Windows/WindowManager.h"

#include "TestSupport/TestHelpers.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QImage>
#include <QSet>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Pellorin;
using PellorinTest::waitUntil;

namespace {

// The history panel as a user works it, on fakes: its keys as the grab delivers them, the card menu,
// a screen reader's actions and the layout of the bar and the strip.
class PanelUseTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the model is built from the environment, and the shell takes a
        // reference to the model. The view exists once the shell has made its panel.
        AppModel::Environment environment = PellorinTest::quietAppEnvironment(platform, dir.path());
        app = std::make_unique<AppModel>(std::move(environment));
        shell = std::make_unique<AppShell>(*app, PellorinTest::fakeShellDesktop(platform));
        view = qobject_cast<PanelView*>(shell->panel().content());
        ASSERT_TRUE(view);
        view->resize(1000, 352);
        // Added oldest first, so the list reads gamma, beta, alpha, and gamma is the selected card
        // when a test starts.
        for (const char* text : {"alpha", "beta", "gamma"})
            add(QString::fromLatin1(text));
        model().prepareForShow();
        // The list is filled later than the call that asks for it. A failed ASSERT in SetUp keeps
        // the test body from running on a half-filled panel.
        ASSERT_TRUE(waitUntil([&] { return model().items().size() == 3; }));
    }

    void TearDown() override
    {
        // A test that stopped at a failed assertion can leave its menu open. The view is null if
        // SetUp stopped before finding it.
        if (view && view->cardMenu())
            view->cardMenu()->close();
    }

    PanelViewModel& model() { return shell->panel().viewModel(); }

    QUuid add(const QString& text)
    {
        // The growing offset gives later clips later times even when two calls fall into the same
        // millisecond, so the order of the list is certain.
        const CapturedClip clip({{QStringLiteral("public.utf8-plain-text"), text.toUtf8(), 0}},
                                QDateTime::currentDateTimeUtc().addMSecs(++clock));
        return app->store().ingest(clip, false)->itemID();
    }

    // Answers whether the panel took the key.
    bool key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The event goes to the panel's handler and nowhere else. A false answer means that the
        // key is left to the search field, but nothing is typed into it here.
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        return shell->panel().handleKey(&event);
    }

    void search(const QString& text)
    {
        // Sets the text, starts the search at once and waits for its results, so callers can look
        // at the list right away. A failed ASSERT returns from this helper only, and the calling
        // test goes on.
        model().setSearchText(text);
        model().searchNow();
        ASSERT_TRUE(waitUntil([&] { return !model().isAwaitingResults(); }));
    }

    QStringList selectedTexts()
    {
        // Gives an empty list when nothing is selected; value(0) on it is then an empty string.
        QStringList texts;
        for (const ClipItem& item : model().selectedItems())
            texts.append(item.previewText);
        return texts;
    }

    // Counts in the store, while model().items() is the list on show, which follows later and is
    // narrowed by a search or a pinboard. Tests that delete wait for both.
    qint64 liveItems() { return app->store().statistics().itemCount; }

    QString pasteboardText()
    {
        // Looks at the first item only, and gives an empty string both for an empty pasteboard and
        // for an item without plain text.
        const auto items = platform.pasteboard->items();
        if (items.isEmpty())
            return {};
        const std::optional<QByteArray> data = items[0]->data(QStringLiteral("public.utf8-plain-text"));
        return data ? QString::fromUtf8(*data) : QString();
    }

    // Members are destroyed from the bottom up: the shell goes before the model it refers to, and
    // the folder and the fake platform outlive both.
    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<AppShell> shell;
    // Found through the panel in SetUp; the fixture does not delete it.
    PanelView* view = nullptr;
    // Milliseconds added to the time of the next clip, raised by add().
    int clock = 0;
};

} // namespace

TEST_F(PanelUseTest, TabAndShiftTabStepThroughThePinboardsInTheirOrder)
{
    const std::optional<Pinboard> work = model().createPinboard(QStringLiteral("Work"), {});
    const std::optional<Pinboard> home = model().createPinboard(QStringLiteral("Home"), {});
    ASSERT_TRUE(work && home);
    ASSERT_TRUE(waitUntil([&] { return model().pinboards().size() == 2; }));
    // The order is taken from the model's own list and not from the order of creation, so the
    // steps below follow the order that the model lists.
    const QUuid first = model().pinboards()[0].id;
    const QUuid second = model().pinboards()[1].id;

    // No value in opens means the history, which is not a pinboard.
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<QUuid> opens;
    };
    // Starts from the history: forward to the first and the second pinboard, back to the first and
    // to the history, then one more step back. A step begins where the one before it ended.
    const QList<Step> steps{
        {Qt::Key_Tab, Qt::NoModifier, first},         {Qt::Key_Tab, Qt::NoModifier, second},
        {Qt::Key_Backtab, Qt::ShiftModifier, first},  {Qt::Key_Backtab, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Backtab, Qt::ShiftModifier, second}, // round from the history to the last
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // Names the step in a failure. A wrong step can make the following ones fail too, so the
        // lowest number is the one to look at.
        SCOPED_TRACE(i);
        EXPECT_TRUE(key(steps[i].key, steps[i].modifiers));
        EXPECT_EQ(model().selectedPinboardID(), steps[i].opens);
    }
}

TEST_F(PanelUseTest, CtrlCCopiesTheSelectionUnlessTheSearchFieldHasSelectedText)
{
    EXPECT_EQ(selectedTexts(), QStringList{QStringLiteral("gamma")});
    // Noted before the key, because the copy is written later and the wait below needs a number to
    // compare with.
    const int writes = platform.pasteboard->writeCount();
    EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier));
    ASSERT_TRUE(waitUntil([&] { return platform.pasteboard->writeCount() > writes; }));
    EXPECT_EQ(pasteboardText(), QStringLiteral("gamma"));

    // Text selected in the search field is the field's to copy.
    view->searchField()->lineEdit()->setText(QStringLiteral("gam"));
    // The text has to be marked when the key arrives. With a search text but nothing marked,
    // Ctrl+C would still copy the card.
    view->searchField()->lineEdit()->setFocus();
    view->searchField()->lineEdit()->selectAll();
    search(QStringLiteral("gam"));
    EXPECT_FALSE(key(Qt::Key_C, Qt::ControlModifier));
}

TEST_F(PanelUseTest, CtrlASelectsEveryCardOnlyWithAnEmptySearch)
{
    EXPECT_TRUE(key(Qt::Key_A, Qt::ControlModifier));
    // Three cards are selected, and the Escape that follows brings this down to one instead of
    // hiding the panel.
    EXPECT_EQ(model().selection().ids().size(), 3);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(model().selection().ids().size(), 1) << "Escape first collapses the selection";

    // The names alpha, beta and gamma all contain an "a", so the search keeps several cards in the
    // list and a Ctrl+A that slipped through would select more than one.
    search(QStringLiteral("a"));
    EXPECT_FALSE(key(Qt::Key_A, Qt::ControlModifier)) << "the search field selects its text";
    EXPECT_LE(model().selection().ids().size(), 1);
}

TEST_F(PanelUseTest, CtrlBackspaceAndDeleteRemoveTheSelectionOnlyWithAnEmptySearch)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // Both keys must do the same. They run one after the other on the same panel, so the count
    // goes from 3 to 2 and then to 1.
    const QList<Case> deleting{
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
        {"Delete", Qt::Key_Delete, Qt::NoModifier},
    };
    qint64 expected = liveItems();
    for (const Case& c : deleting) {
        SCOPED_TRACE(c.name);
        // Read again in each round, since the card deleted before is gone and another has taken
        // over the selection.
        const QString doomed = selectedTexts().value(0);
        ASSERT_FALSE(doomed.isEmpty());
        EXPECT_TRUE(key(c.key, c.modifiers));
        --expected;
        // The store is checked first and the list after it, because the list catches up with the
        // store later.
        ASSERT_TRUE(waitUntil([&] { return liveItems() == expected; }));
        ASSERT_TRUE(waitUntil([&] { return model().items().size() == expected; }));
        for (const ClipItem& item : model().items())
            EXPECT_NE(item.previewText, doomed);
    }

    // With a search text both keys edit the search, and plain Backspace always does.
    search(QStringLiteral("alpha"));
    // One match is left only if the two deletions took the newer clips and spared alpha.
    ASSERT_TRUE(waitUntil([&] { return model().items().size() == 1; }));
    EXPECT_FALSE(key(Qt::Key_Delete));
    EXPECT_FALSE(key(Qt::Key_Backspace, Qt::ControlModifier));
    search(QString());
    EXPECT_FALSE(key(Qt::Key_Backspace));
    EXPECT_FALSE(key(Qt::Key_Delete, Qt::ShiftModifier)) << "Shift+Delete stays the field's cut";
    // Lets posted events run, so that a deletion started by one of the refused keys has a chance
    // to show in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(liveItems(), expected);
}

TEST_F(PanelUseTest, CtrlCommaOpensTheSettingsAndHidesThePanel)
{
    // No settings window exists in a fresh shell, so the one found after the key was made by it.
    EXPECT_FALSE(shell->windows().settingsWindow());
    EXPECT_TRUE(key(Qt::Key_Comma, Qt::ControlModifier));
    ASSERT_TRUE(shell->windows().settingsWindow());
    shell->windows().settingsWindow()->close();
    EXPECT_FALSE(key(Qt::Key_Comma)) << "a plain comma is typed into the search";
}

TEST_F(PanelUseTest, TheShortcutsActOnTheirFirstPressNotOnTheRepeatsOfAHeldKey)
{
    // The panel has to be open, since the effect to look for is that Ctrl+Alt+V closes it.
    shell->panel().show(false);
    ASSERT_TRUE(shell->panel().isVisible());
    const auto repeat = [&](int code, Qt::KeyboardModifiers modifiers) {
        // The last argument marks the event as a repeat of a held key, which key() leaves off.
        QKeyEvent event(QEvent::KeyPress, code, modifiers, QString(), true);
        return shell->panel().handleKey(&event);
    };
    EXPECT_TRUE(repeat(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier))
        << "taken, not typed into the search";
    EXPECT_TRUE(shell->panel().isVisible());
    // On a first press this combination is the one for the paste stack. As a repeat it is taken as
    // well but must not start the stack.
    EXPECT_TRUE(repeat(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    EXPECT_FALSE(app->isPasteStackActive());

    // The same combination as the first repeat, now as a real press: this time the panel closes.
    EXPECT_TRUE(key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(shell->panel().isVisible());
}

TEST_F(PanelUseTest, ShiftF10AndTheMenuKeyOpenTheSelectedCardsMenu)
{
    for (const auto& [code, modifiers] :
         {std::pair{int(Qt::Key_F10), Qt::ShiftModifier}, std::pair{int(Qt::Key_Menu), Qt::NoModifier}}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(key(code, modifiers));
        // Asked for anew after each key, because the menu of the round before has been closed.
        QMenu* menu = view->cardMenu();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->isVisible());
        ASSERT_TRUE(menu->activeAction()) << "opened by key, the first entry is ready for the arrows";
        // An entry's text holds its key after a tab, so "Paste\tReturn" is cut to "Paste" once the
        // mnemonic mark is removed.
        EXPECT_EQ(Velmor::Mnemonics::plain(menu->activeAction()->text()).section(u'\t', 0, 0),
                  QStringLiteral("Paste"));
        // Closing makes cardMenu() null again. The check after the loop depends on that to show
        // that plain F10 opened nothing.
        menu->close();
    }
    EXPECT_FALSE(key(Qt::Key_F10)) << "F10 alone is not the menu key";
    EXPECT_FALSE(view->cardMenu());

    // Nothing selected, no menu.
    search(QStringLiteral("no such text at all"));
    // An empty list leaves no card to select, and without a card the Menu key is not taken.
    ASSERT_TRUE(waitUntil([&] { return model().items().isEmpty(); }));
    EXPECT_FALSE(key(Qt::Key_Menu));
    EXPECT_FALSE(view->cardMenu());
}

TEST_F(PanelUseTest, KeysBelongToAnInputMethodWhileItComposes)
{
    QLineEdit* field = view->searchField()->lineEdit();
    // A non-empty preedit text puts the field into composing; nothing is committed to it yet.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(field, &composing);
    EXPECT_TRUE(view->searchField()->isComposing());
    EXPECT_FALSE(key(Qt::Key_Return)) << "Return commits the composition, it does not paste";
    EXPECT_FALSE(key(Qt::Key_Delete));
    EXPECT_FALSE(key(Qt::Key_Menu));
    // The Delete key above went to the input method, so the three clips are still there.
    EXPECT_EQ(liveItems(), 3);

    // The input method gives up its composition: the keys are the panel's again.
    QInputMethodEvent cancel;
    // An event with neither preedit nor commit text ends the composition without adding anything
    // to the field.
    QCoreApplication::sendEvent(field, &cancel);
    EXPECT_FALSE(view->searchField()->isComposing());
    // One step right from gamma, the first card, leads to beta. This also shows that the Return
    // pressed while composing left the selection where it was.
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(selectedTexts(), QStringList{QStringLiteral("beta")});
}

namespace {

// The entry of a menu (or its submenus) whose text as shown, before the key column, is this.
QAction* entry(QMenu* menu, const QString& text)
{
    // Goes depth first: an entry is compared before its own submenu is searched, and the first
    // match wins. Callers can thus ask for an entry such as "Work" without knowing whether it sits
    // in a submenu.
    for (QAction* action : menu->actions()) {
        if (Velmor::Mnemonics::plain(action->text()).section(u'\t', 0, 0) == text)
            return action;
        if (action->menu()) {
            if (QAction* inner = entry(action->menu(), text))
                return inner;
        }
    }
    // No such entry. One test below uses this to show that a pinboard's menu has no "Delete".
    return nullptr;
}

} // namespace

TEST_F(PanelUseTest, RightClickMovesTheSelectionToTheCardAndItsMenuActsOnIt)
{
    shell->panel().show(false);
    // A card has a valid rectangle once the strip has been laid out. A click computed before that
    // would miss it.
    ASSERT_TRUE(waitUntil([&] { return view->strip()->cardRect(2).isValid(); }));
    const std::optional<Pinboard> board = model().createPinboard(QStringLiteral("Work"), {});
    ASSERT_TRUE(board);
    ASSERT_TRUE(waitUntil([&] { return model().pinboards().size() == 1; }));

    // Opens the menu on the card in this row by a secondary click.
    const auto menuOn = [&](int row) -> QMenu* {
        // cardRect is in the viewport's coordinates, so the event is sent there. It is handled
        // before sendEvent returns, and the menu can be read straight after.
        QWidget* viewport = view->strip()->view()->viewport();
        const QPoint at = view->strip()->cardRect(row).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &event);
        return view->cardMenu();
    };
    const auto text = [&](int row) { return model().items()[row].previewText; };
    // Kept as text, because row 2 may hold another card once the copy below has been made.
    const QString third = text(2);

    // Row 2 is the oldest card and not the selected one, so the click has to move the selection.
    QMenu* menu = menuOn(2);
    ASSERT_TRUE(menu);
    EXPECT_EQ(selectedTexts(), QStringList{third}) << "the ring moves to the card the menu acts on";

    // Every entry that has a key shows it; the destructive one is drawn in the warning colour.
    QStringList keyed;
    // Collects the entries that have a key column, in menu order. The comparison below is exact,
    // so a key that is added, dropped or moved shows up.
    for (QAction* action : menu->actions()) {
        if (action->text().contains(u'\t'))
            keyed.append(Velmor::Mnemonics::plain(action->text()));
    }
    EXPECT_EQ(keyed, (QStringList{"Paste\tReturn", "Paste as Plain Text\tAlt+Return", "Copy\tCtrl+C",
                                  "Preview\tSpace", "Delete\tDel"}));
    EXPECT_TRUE(PanelMenu::isDestructive(entry(menu, QStringLiteral("Delete"))));

    const int writes = platform.pasteboard->writeCount();
    entry(menu, QStringLiteral("Copy"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return platform.pasteboard->writeCount() > writes; }));
    EXPECT_EQ(pasteboardText(), third);
    // The copy took the panel out of the way, as it does for the user; it comes back for the next entries.
    EXPECT_FALSE(shell->panel().isVisible());
    // The panel already counts as hidden while its view can still be on screen. Waiting for the
    // view keeps the next show() from starting before the hiding is done.
    ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }));
    shell->panel().show(false);
    ASSERT_TRUE(waitUntil([&] { return view->strip()->cardRect(2).isValid(); }));

    menu = menuOn(2);
    // A copy counts as use and may reorder the list meanwhile: the card is named by its item.
    const QUuid pinned = model().items()[2].id;
    entry(menu, QStringLiteral("Work"))->trigger();
    // Looks under the item's id and not its row. The entry pins the item to the board with the
    // same name, and the model learns of it later.
    ASSERT_TRUE(waitUntil([&] { return model().pinnedBoards().value(pinned).contains(board->id); }));

    menu = menuOn(1);
    // Adding the first card also starts the paste stack, so it is active with exactly one item in
    // its queue.
    entry(menu, QStringLiteral("Add to Paste Stack"))->trigger();
    EXPECT_TRUE(app->stack().isActive());
    ASSERT_EQ(app->stack().queue().count(), 1);

    menu = menuOn(1);
    entry(menu, QStringLiteral("Rename…"))->trigger();
    // Renaming opens a dialog inside the view, and the model is told, so that both can be asked
    // about it. It is dismissed here to free the panel for the next menu.
    ASSERT_TRUE(view->dialog());
    EXPECT_TRUE(model().isPresentingDialog());
    view->dismissDialog();

    // Deletes a card that is not the pinned one.
    const int doomedRow = model().items()[0].id == pinned ? 1 : 0;
    // The pinned item has to survive for the pinboard section below. If it sits in row 0 the card
    // in row 1 is deleted, otherwise the one in row 0.
    menu = menuOn(doomedRow);
    const QUuid doomed = model().items()[doomedRow].id;
    entry(menu, QStringLiteral("Delete"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return liveItems() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return model().items().size() == 2; }));
    for (const ClipItem& item : model().items())
        EXPECT_NE(item.id, doomed);

    // Inside a pinboard the same place removes from the pinboard and keeps the item.
    model().setSelectedPinboardID(board->id);
    // The pinboard lists just the one item pinned earlier, so row 0 is certain to be that item.
    ASSERT_TRUE(waitUntil([&] { return model().items().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return view->strip()->cardRect(0).isValid(); }));
    menu = menuOn(0);
    // The menu of a card in a pinboard offers removal from the board in place of deletion. The
    // unchanged count of 2 at the end proves that the item itself was kept.
    EXPECT_FALSE(entry(menu, QStringLiteral("Delete")));
    entry(menu, QStringLiteral("Remove from Pinboard"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return model().items().isEmpty(); }));
    EXPECT_EQ(liveItems(), 2);
    shell->panel().hide();
}

TEST_F(PanelUseTest, DestructiveEntriesAreDrawnInTheWarningColour)
{
    PanelMenu menu;
    QAction* plain = menu.addAction(QStringLiteral("Rename…"));
    QAction* remove = menu.addAction(QStringLiteral("Delete Pinboard"));
    PanelMenu::setDestructive(remove);
    // The menu is not shown in this test, so its style and its size have to be settled by hand
    // before entries have a place and the picture can be taken.
    menu.ensurePolished();
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    // Counts the pixels of an entry in which red clearly outweighs green and blue.
    const auto reddish = [&](const QRect& area) {
        int count = 0;
        // The bottom and right of a QRect belong to it, hence the <= in both loops.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                // The picture can have more pixels than the menu has units. At a scale of 2, x =
                // 10 reads column 20.
                const QColor pixel =
                    image.pixelColor(x * image.width() / menu.width(), y * image.height() / menu.height());
                count += pixel.red() > 150 && pixel.green() < 110 && pixel.blue() < 110;
            }
        return count;
    };
    // A handful of pixels is enough, as just the strokes of the letters are coloured; the plain
    // entry must not have a single one.
    EXPECT_GT(reddish(menu.actionGeometry(remove)), 10);
    EXPECT_EQ(reddish(menu.actionGeometry(plain)), 0);
}

TEST_F(PanelUseTest, AScreenReaderSelectsPastesAndPreviewsACardThroughItsActions)
{
    shell->panel().show(false);
    ASSERT_TRUE(waitUntil([&] { return view->strip()->cardRect(2).isValid(); }));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->strip()->view());
    ASSERT_TRUE(list);
    // One child per card, in the order of the rows, so a child's index can be used as a row of
    // model().items().
    ASSERT_EQ(list->childCount(), 3);
    // Row 1, while row 0 is the selected one, so that a selection made by the action can be told
    // from the one already there.
    QAccessibleInterface* card = list->child(1);
    ASSERT_TRUE(card);
    EXPECT_EQ(list->indexOfChild(card), 1);
    EXPECT_TRUE(card->text(QAccessible::Name).contains(model().items()[1].previewText));
    QAccessibleActionInterface* actions = card->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QStringLiteral("Select"), QStringLiteral("Paste"), QStringLiteral("Preview")}))
        << "Select comes first: it is the default action";

    // The default action, and the "Press" that tools send for it, select the card and paste nothing.
    const int writesBefore = platform.pasteboard->writeCount();
    // Each round selects row 1 and then row 2. The second round therefore starts away from row 1,
    // and a name that did nothing would be noticed.
    for (const QString& name : {actions->actionNames().first(), QAccessibleActionInterface::pressAction()}) {
        actions->doAction(name);
        EXPECT_EQ(selectedTexts(), QStringList{model().items()[1].previewText}) << name.toStdString();
        list->child(2)->actionInterface()->doAction(name);
        EXPECT_EQ(selectedTexts(), QStringList{model().items()[2].previewText}) << name.toStdString();
    }
    // Lets posted events run before the count is compared, so that a paste started by mistake has
    // a chance to show.
    QCoreApplication::processEvents();
    EXPECT_EQ(platform.pasteboard->writeCount(), writesBefore);
    EXPECT_TRUE(shell->panel().panel().isVisible()) << "selecting keeps the panel open";

    // Row 2 is selected at this point, so the action has to select its own card before the preview
    // opens. The same action again closes the preview.
    actions->doAction(QStringLiteral("Preview"));
    EXPECT_EQ(selectedTexts(), QStringList{model().items()[1].previewText});
    EXPECT_TRUE(shell->panel().isPreviewVisible());
    actions->doAction(QStringLiteral("Preview"));
    EXPECT_FALSE(shell->panel().isPreviewVisible());

    // Read before the paste, while row 1 is still sure to be this card.
    const QString pasted = model().items()[1].previewText;
    const int writes = platform.pasteboard->writeCount();
    actions->doAction(QStringLiteral("Paste"));
    ASSERT_TRUE(waitUntil([&] { return platform.pasteboard->writeCount() > writes; }));
    EXPECT_EQ(pasteboardText(), pasted);
}

TEST_F(PanelUseTest, TwelvePinboardsKeepTheirNamesAndTheOpenTabStaysInView)
{
    // The panel on a 1280-pixel-wide screen.
    shell->panel().show(false);
    // The checks below depend on this width: twelve long names must not fit into it.
    ASSERT_EQ(shell->panel().panel().width(), 1280);
    for (int i = 1; i <= 12; ++i)
        model().createPinboard(QStringLiteral("Clipboard snippets %1").arg(i), {});
    ASSERT_TRUE(waitUntil([&] { return model().pinboards().size() == 12; }));
    PinboardBar* bar = view->pinboardBar();
    // The row is laid out when the event loop comes round.
    const auto laidOut = [&] {
        // A tab narrower than its size hint is squeezed, or has not been laid out yet.
        for (const PinboardTab* tab : bar->tabs()) {
            if (tab->width() < tab->sizeHint().width())
                return false;
        }
        // The twelve pinboards and the history's own tab.
        return bar->tabs().size() == 13;
    };
    EXPECT_TRUE(waitUntil(laidOut, 2000));
    // Goes through the tabs again after the wait, so that a failure names the tab that is too
    // narrow and not just the whole row.
    for (PinboardTab* tab : bar->tabs()) {
        SCOPED_TRACE(tab->title().toStdString());
        EXPECT_GE(tab->width(), tab->sizeHint().width()) << "no tab is squeezed below its whole name";
    }
    // Measured within the row. If the tabs fitted, there would be nothing to scroll and the checks
    // below would mean nothing.
    EXPECT_LT(bar->width(), bar->tabs().last()->geometry().right()) << "the row is wider than the bar";

    // Opening the last pinboard brings its tab into view; the wheel scrolls the row back.
    model().setSelectedPinboardID(model().pinboards().last().id);
    const auto inView = [&](PinboardTab* tab) {
        // Mapped to the bar, so the scroll position is included; a tab scrolled out lies outside
        // the bar's rectangle.
        const QRect shown(tab->mapTo(bar, QPoint(0, 0)), tab->size());
        return bar->rect().contains(shown);
    };
    ASSERT_TRUE(waitUntil([&] { return inView(bar->tabs().last()); }));
    // Kept to compare with after the wheel turn. It is above zero because showing the last tab
    // moved the row.
    const int scrolled = bar->scrollOffset();
    EXPECT_GT(scrolled, 0);
    // A tab's parent is the row of tabs, and the row's parent is the viewport that scrolls it.
    // Another widget in between would break this line.
    QWidget* viewport = bar->tabs().first()->parentWidget()->parentWidget();
    // 120 is one notch of an ordinary wheel, turned upwards. It is a vertical turn, and the row
    // must still scroll sideways, back towards the first tab.
    QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_LT(bar->scrollOffset(), scrolled) << "an ordinary wheel turn scrolls the tabs";
    shell->panel().hide();
}

TEST_F(PanelUseTest, TheStripReachesToEightPixelsFromTheBodyAndPadsItsEnds)
{
    shell->panel().show(false);
    CardStrip* strip = view->strip();
    ASSERT_TRUE(waitUntil([&] { return strip->cardRect(2).isValid(); }));
    // Twenty more make 23 cards, far more than fit into the width, so the row can be scrolled to
    // its end.
    for (int i = 0; i < 20; ++i)
        add(QStringLiteral("more %1").arg(i));
    ASSERT_TRUE(waitUntil([&] { return model().items().size() == 23; }));
    QCoreApplication::processEvents();

    // The strip's rectangle in the view's coordinates, so that it can be compared with the edges
    // of the body.
    const QRect stripInView(strip->mapTo(view, QPoint(0, 0)), strip->size());
    const int bodyLeft = PanelView::outerMargin;
    const int bodyRight = view->width() - PanelView::outerMargin;
    EXPECT_EQ(stripInView.left() - bodyLeft, 8);
    // QRect::right() is the last pixel inside, one less than the edge, so 1 is added here and in
    // the checks below.
    EXPECT_EQ(bodyRight - (stripInView.right() + 1), 8);
    EXPECT_EQ(strip->view()->viewport()->width(), strip->width()) << "cards run to the strip's edges";

    EXPECT_EQ(strip->cardRect(0).left(), 12) << "the row's padding before the first card";
    // For example, a card whose right() is 211 ends at 212, and the next one must start at 226.
    EXPECT_EQ(strip->cardRect(1).left() - (strip->cardRect(0).right() + 1), 14) << "the gap between cards";
    QScrollBar* bar = strip->view()->horizontalScrollBar();
    // Scrolls to the end first, because cardRect gives positions in the viewport as currently
    // scrolled.
    bar->setValue(bar->maximum());
    const int last = int(model().items().size()) - 1;
    EXPECT_EQ(strip->view()->viewport()->width() - (strip->cardRect(last).right() + 1), 12)
        << "and after the last";
    shell->panel().hide();
}

// The panel as a software centre shows it: a few everyday copies and a pinboard. With PELLORIN_SCREENSHOT_DIR
// set, the picture is written there as panel.png (the one in packaging/screenshots/ comes from here).
TEST_F(PanelUseTest, ThePanelWithEverydayCopiesRendersForTheScreenshot)
{
    for (const char* text :
         {"https://www.debian.org/releases/bookworm/", "Meeting moved to Thursday 10:00, room 4.12",
          "sudo apt install ./pellorin.deb", "Thanks for the quick review!"})
        add(QString::fromUtf8(text));
    ASSERT_TRUE(model().createPinboard(QStringLiteral("Snippets"), {}));
    shell->panel().show(false);
    // Four new clips and the three from SetUp.
    ASSERT_TRUE(waitUntil([&] { return model().items().size() == 7; }));
    // Row 3 is the fourth card, so the four new clips have their places before the picture is
    // taken.
    ASSERT_TRUE(waitUntil([&] { return view->strip()->cardRect(3).isValid(); }));
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage();
    // The picture is measured in device pixels and the view in logical ones, so a ratio of 2
    // doubles both sides.
    ASSERT_EQ(shot.size(), view->size() * shot.devicePixelRatio());
    // Drawn, not blank: the cards stand out from the panel's background.
    QSet<QRgb> colours;
    // Looks at every seventh pixel both ways, about one in 49, which is plenty to tell drawn cards
    // from a flat fill.
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
    const QString folder = qEnvironmentVariable("PELLORIN_SCREENSHOT_DIR");
    // Without a folder the test only checks the picture and leaves no file behind. With one, a
    // failed save fails the test; the folder is not created here.
    if (!folder.isEmpty()) {
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/panel.png")));
    }
    shell->panel().hide();
}
