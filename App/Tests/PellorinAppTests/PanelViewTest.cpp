/*
 * Tests the panel's view inside a whole application model and shell that run on fake platform
 * services. Clips go straight into the store, the panel's model picks them up, and the tests then
 * act on the view with key events, button clicks and menu actions. Results are checked on both
 * sides: what the widgets show and what the model or store holds. Changes that reach the model
 * later are polled for, so a test must wait for its items before it reads them.
 */
#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "FakeAppEnvironment.h"
#include "Panel/CardStrip.h"
#include "Panel/CardStripModel.h"
#include "Panel/KindFilterMenu.h"
#include "Panel/PanelAlert.h"
#include "Panel/PanelController.h"
#include "Panel/PanelView.h"
#include "Panel/PanelViewModel.h"
#include "Panel/SearchField.h"
#include "Windows/WindowManager.h"
#include "PellorinCore/CapturedClip.h"
#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"

#include "TestSupport/TestHelpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// Each test gets a fixture of its own, and with it a new store and a new temporary folder, so
// counts such as two items or one pinboard start from zero.
class PanelViewTest : public testing::Test {
protected:
    // The environment is moved into the model, so its fakes must be in place before that. The
    // shell is built on the model, and the view is taken from the shell's panel.
    void SetUp() override
    {
        AppModel::Environment environment = PellorinTest::quietAppEnvironment(platform, dir.path());
        environment.pasteboard = std::make_shared<Platform::FakePasteboard>();
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        environment.shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
        app = std::make_unique<AppModel>(std::move(environment));
        shell = std::make_unique<AppShell>(*app, PellorinTest::fakeShellDesktop(platform));
        view = qobject_cast<PanelView*>(shell->panel().content());
        // A failed cast gives null. The fatal check here keeps the test body from running with it.
        ASSERT_TRUE(view);
        view->resize(1000, 352);
        model().prepareForShow();
    }

    PanelViewModel& model() { return shell->panel().viewModel(); }

    // Stores a plain text clip without going through the pasteboard and returns its id. The
    // panel's model may not list it yet when this returns, so callers follow up with waitForItems.
    QUuid add(const QString& text)
    {
        const CapturedClip clip({{QStringLiteral("public.utf8-plain-text"), text.toUtf8(), 0}},
                                QDateTime::currentDateTimeUtc());
        return app->store().ingest(clip, false)->itemID();
    }

    void waitForItems(qsizetype count)
    {
        ASSERT_TRUE(PellorinTest::waitUntil([&] { return model().items().size() == count; }));
    }

    // Delivers the key press directly to the target before returning, so neither keyboard focus
    // nor an active window is needed. No release follows, and the event stays owned by this
    // function.
    static void press(QWidget* target, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    // Members are destroyed in reverse order: the shell goes before the model it refers to, and
    // both go before the folder and the platform they were built with.
    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<AppShell> shell;
    // Borrowed from the shell's panel, so it is valid only as long as the shell.
    PanelView* view = nullptr;
};

} // namespace

TEST_F(PanelViewTest, NewPinboardFromTheBarIsShownFromCardsIsNot)
{
    add(QStringLiteral("one"));
    add(QStringLiteral("two"));
    waitForItems(2);

    // No items are passed here, which is the case where the new pinboard becomes the selected one.
    view->present(PanelDialog::newPinboard(), QString());
    EXPECT_TRUE(model().isPresentingDialog());
    // Asks whether the alert would show if the view did, so the panel need not be on screen.
    EXPECT_TRUE(view->nameAlert()->isVisibleTo(view));
    EXPECT_EQ(view->nameAlert()->titleLabel()->text(), QStringLiteral("New Pinboard"));
    view->setDialogText(QStringLiteral("Work"));
    view->commitDialog();
    EXPECT_FALSE(view->dialog());
    EXPECT_FALSE(model().isPresentingDialog());
    EXPECT_FALSE(view->nameAlert()->isVisibleTo(view));
    // Fatal on a mismatch, because the next line reads the first pinboard.
    ASSERT_EQ(app->store().pinboards().size(), 1);
    EXPECT_EQ(model().selectedPinboardID(), app->store().pinboards()[0].id);

    // Back to the history, so that a selection found at the end could only come from the second
    // dialog.
    model().setSelectedPinboardID(std::nullopt);
    waitForItems(2);
    view->present(PanelDialog::newPinboard(model().items()), QString());
    // Setting the text from code does not emit textEdited, so the signal is sent by hand to stand
    // in for typing.
    view->nameAlert()->textField()->setText(QStringLiteral("Home"));
    emit view->nameAlert()->textField()->textEdited(QStringLiteral("Home"));
    press(view->nameAlert()->textField(), Qt::Key_Return);
    EXPECT_EQ(app->store().pinboards().size(), 2);
    EXPECT_FALSE(model().selectedPinboardID()); // still the history
    EXPECT_FALSE(model().isPresentingDialog());
}

TEST_F(PanelViewTest, BlankNamesAndCancel)
{
    const QUuid id = add(QStringLiteral("text"));
    waitForItems(1);
    // Copied before the rename below, so this item does not carry the title "Old"; the dialog gets
    // its starting text from the second argument of present.
    ClipItem item = model().items()[0];
    app->store().rename(id, QStringLiteral("Old"), QDateTime::currentDateTimeUtc());

    // A blank pinboard name creates nothing; the dialog closes.
    view->present(PanelDialog::newPinboard(), QString());
    view->setDialogText(QStringLiteral("   "));
    view->commitDialog();
    EXPECT_TRUE(app->store().pinboards().isEmpty());
    EXPECT_FALSE(view->dialog());

    // A blank item name removes the title.
    view->present(PanelDialog::renameItem(item), QStringLiteral("Old"));
    EXPECT_EQ(view->nameAlert()->textField()->text(), QStringLiteral("Old"));
    view->setDialogText(QString());
    view->commitDialog();
    EXPECT_FALSE(app->store().item(id)->title);

    // Escape cancels without a change.
    view->present(PanelDialog::renameItem(item), QString());
    view->setDialogText(QStringLiteral("New title"));
    // The key goes to the alert itself, not to its text field. The title was removed in the step
    // before, so a "New title" that slipped through would show in the last check.
    press(view->nameAlert(), Qt::Key_Escape);
    EXPECT_FALSE(view->dialog());
    EXPECT_FALSE(model().isPresentingDialog());
    EXPECT_FALSE(app->store().item(id)->title);
}

TEST_F(PanelViewTest, DeletingSeveralAsksFirst)
{
    for (const char* text : {"a", "b", "c"})
        add(QString::fromLatin1(text));
    waitForItems(3);

    // The request alone deletes nothing: it leaves a pending deletion, and the view answers with
    // its alert. The flag that covers the name dialog covers this one too.
    model().requestDelete(model().items());
    EXPECT_TRUE(model().isPresentingDialog());
    ASSERT_TRUE(view->deletionAlert()->isVisibleTo(view));
    EXPECT_EQ(view->deletionAlert()->titleLabel()->text(), QStringLiteral("Delete 3 items?"));
    EXPECT_EQ(view->deletionAlert()->messageLabel()->text(),
              QStringLiteral("This can’t be undone. The items are also removed from lists."));

    view->deletionAlert()->cancelButton()->click();
    EXPECT_FALSE(model().pendingDeletion());
    EXPECT_FALSE(model().isPresentingDialog());
    EXPECT_FALSE(view->deletionAlert()->isVisibleTo(view));
    EXPECT_EQ(app->store().statistics().itemCount, 3);

    model().requestDelete(model().items());
    view->deletionAlert()->acceptButton()->click();
    EXPECT_FALSE(model().pendingDeletion());
    EXPECT_FALSE(model().isPresentingDialog());
    // The pending request is cleared at once on accepting, while the store's count is polled until
    // it falls from 3 to 0.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return app->store().statistics().itemCount == 0; }));
}

TEST_F(PanelViewTest, SearchClearButtonAndKindFilter)
{
    SearchField* search = view->searchField();
    EXPECT_FALSE(search->clearButton()->isVisibleTo(search));
    // As in the name dialog, textEdited has to follow by hand, since setText alone emits only
    // textChanged.
    search->lineEdit()->setText(QStringLiteral("abc"));
    emit search->lineEdit()->textEdited(QStringLiteral("abc"));
    EXPECT_EQ(model().searchText(), QStringLiteral("abc"));
    EXPECT_TRUE(search->clearButton()->isVisibleTo(search));
    search->clearButton()->click();
    EXPECT_TRUE(model().searchText().isEmpty());
    EXPECT_FALSE(search->clearButton()->isVisibleTo(search));

    KindFilterMenu* filter = view->kindFilter();
    EXPECT_EQ(filter->toolTip(), QStringLiteral("All Types"));
    QList<QAction*> entries = filter->menu()->actions();
    // Fatal on a mismatch, because entries 0 and 6 are used by position below. The pointers are
    // fetched once, so the menu has to keep the same actions while the filter changes.
    ASSERT_EQ(entries.size(), 8);
    EXPECT_TRUE(filter->entry(std::nullopt)->isChecked()) << "the menu marks the filter in force";
    entries[6]->trigger(); // Image
    EXPECT_EQ(model().kindFilter(), ClipKind::image);
    EXPECT_TRUE(entries[6]->isChecked());
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_EQ(filter->toolTip(), QStringLiteral("Image"));
    // The filled symbol goes with a filter in force; the plain one is expected again once the
    // filter is cleared.
    EXPECT_EQ(filter->symbolName(), QStringLiteral("line.3.horizontal.decrease.circle.fill"));
    // A change made elsewhere moves the mark too.
    model().setKindFilter(ClipKind::link);
    EXPECT_TRUE(filter->entry(ClipKind::link)->isChecked());
    EXPECT_FALSE(entries[6]->isChecked());
    entries[0]->trigger();
    EXPECT_FALSE(model().kindFilter());
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_EQ(filter->toolTip(), QStringLiteral("All Types"));
    EXPECT_EQ(filter->symbolName(), QStringLiteral("line.3.horizontal.decrease.circle"));
}

TEST_F(PanelViewTest, TheStripShowsTheModelAndItsEmptyStates)
{
    EXPECT_TRUE(view->strip()->isShowingEmptyMessage());
    EXPECT_EQ(view->strip()->emptyMessage()->state().pinboardOpen, false);
    const QUuid first = add(QStringLiteral("first"));
    add(QStringLiteral("second"));
    waitForItems(2);
    EXPECT_FALSE(view->strip()->isShowingEmptyMessage());
    EXPECT_EQ(view->strip()->model().items(), model().items());
    // The selection is set on the panel's model only; the strip has to follow it.
    model().setSelectedID(first);
    EXPECT_TRUE(view->strip()->selection().contains(first));

    // The two clips are still stored, so the list becomes empty through the search alone, and the
    // message's state must carry the text that found nothing.
    model().setSearchText(QStringLiteral("nothing like this"));
    waitForItems(0);
    EXPECT_TRUE(view->strip()->isShowingEmptyMessage());
    EXPECT_EQ(view->strip()->emptyMessage()->state().searchText, QStringLiteral("nothing like this"));
}

// Without a tray there is no tray menu: the panel's own button is where Quit is found.
TEST_F(PanelViewTest, WithoutATrayTheSettingsButtonOffersSettingsAndQuit)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen display has no tray";
    QMenu* menu = view->settingsButton()->menu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    // Separators become "-", so one comparison covers the entries, their order and the dividing
    // line. The texts are compared raw, which also shows that no "&" is set before the menu opens.
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Settings…"), QStringLiteral("-"),
                                   QStringLiteral("Quit Pellorin")}));
    // Open, each takes a letter of its own.
    emit menu->aboutToShow();
    // The letters are S and Q, set when the menu is about to show; the signal is emitted by hand,
    // so no popup has to open.
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("&Settings…"));
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("&Quit Pellorin"));
    menu->actions().first()->trigger();
    ASSERT_NE(shell->windows().settingsWindow(), nullptr);
    EXPECT_TRUE(shell->windows().settingsWindow()->isVisible());
    shell->windows().settingsWindow()->close();
}
