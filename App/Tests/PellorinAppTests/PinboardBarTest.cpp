/*
 * Checks the row of pinboard tabs above the history and the dropping of cards on it, without a
 * window or a real drag. The bar tests call the bar's methods or trigger its signals, and record
 * in local lists what comes out through the Handlers callbacks. The drop tests decode hand-written
 * reference data, then pin items in an in-memory store and read the board back in order. Tab 0 is
 * the history, so the board at position i has tab i + 1.
 */
#include "Panel/PinboardBar.h"
#include "Panel/PinboardDrop.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinStorage/ClipStore.h"
#include "VelmorDiagnostics/Error.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// The colour is passed on unchecked, so a test can make a board whose colour is no colour.
Pinboard makeBoard(const QString& name, const QString& colour = QStringLiteral("#FF3B30"))
{
    Pinboard board;
    board.id = QUuid::createUuid();
    board.name = name;
    board.colorHex = colour;
    return board;
}

// Builds {"ids":["…","…"]} by hand, the identifiers without braces. The decoder is thus held to
// the written format and not to whatever an encoder produces. An empty list gives {"ids":[]}.
QByteArray references(const QList<QUuid>& ids)
{
    QByteArray json = "{\"ids\":[";
    for (qsizetype i = 0; i < ids.size(); ++i)
        json += (i ? "," : "") + ("\"" + ids[i].toString(QUuid::WithoutBraces).toUtf8() + "\"");
    return json + "]}";
}

} // namespace

TEST(PinboardBarTest, TabsFollowThePinboardsAndTheSelection)
{
    PinboardBar bar;
    // Without a single pinboard the history tab is there, and selected.
    ASSERT_EQ(bar.tabs().size(), 1);
    EXPECT_EQ(bar.tabs()[0]->title(), QStringLiteral("Clipboard History"));
    EXPECT_TRUE(bar.tabs()[0]->isSelected());
    ASSERT_TRUE(bar.newPinboardButton());

    const Pinboard work = makeBoard(QStringLiteral("Work"));
    // An unreadable colour must not cost the board its tab: three tabs are expected below.
    const Pinboard odd = makeBoard(QStringLiteral("Odd"), QStringLiteral("not a colour"));
    bar.setPinboards({work, odd});
    bar.setSelectedPinboardID(odd.id);
    // Fetched after setPinboards(), since the list read earlier had the history tab alone.
    const QList<PinboardTab*> tabs = bar.tabs();
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[1]->title(), QStringLiteral("Work"));
    EXPECT_FALSE(tabs[0]->isSelected());
    EXPECT_TRUE(tabs[2]->isSelected());

    QList<std::optional<QUuid>> selected;
    QList<std::pair<QString, QString>> presented;
    PinboardBar::Handlers handlers;
    handlers.select = [&](const std::optional<QUuid>& id) { selected.append(id); };
    handlers.present = [&](const PanelDialog& dialog, const QString& text) {
        presented.append({dialog.id(), text});
    };
    bar.setHandlers(handlers);
    // The signal is emitted directly, so no mouse event or shown window is needed. The history tab
    // reports no identifier, a board tab its own.
    emit tabs[0]->clicked();
    emit tabs[1]->clicked();
    EXPECT_EQ(selected, (QList<std::optional<QUuid>>{std::nullopt, work.id}));
    static_cast<QAbstractButton*>(bar.newPinboardButton())->click();
    ASSERT_EQ(presented.size(), 1);
    // The button opens nothing itself: it hands a dialog to the present callback, with no text to
    // start from.
    EXPECT_EQ(presented[0], std::make_pair(QStringLiteral("new-"), QString()));

    // Only pinboard tabs take drops.
    EXPECT_FALSE(tabs[0]->acceptDrops());
    EXPECT_TRUE(tabs[1]->acceptDrops());
}

TEST(PinboardBarTest, TabMenuRenamesRecoloursAndDeletes)
{
    PinboardBar bar;
    const Pinboard work = makeBoard(QStringLiteral("Work"), QStringLiteral("garbage"));
    bar.setPinboards({work});
    QStringList calls;
    PinboardBar::Handlers handlers;
    handlers.present = [&](const PanelDialog& dialog, const QString& text) {
        calls.append(dialog.title() + QStringLiteral(": ") + text);
    };
    handlers.newText = [&](const Pinboard& board) {
        calls.append(QStringLiteral("new text on ") + board.name);
    };
    handlers.setColor = [&](const QString& hex, const Pinboard& board) {
        calls.append(board.name + QStringLiteral(" ") + hex);
    };
    handlers.deletePinboard = [&](const Pinboard& board) {
        calls.append(QStringLiteral("delete ") + board.name);
    };
    bar.setHandlers(handlers);

    // Made without a parent, so the test owns the menu and must delete it.
    std::unique_ptr<QMenu> menu(bar.makeMenu(work, nullptr));
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // The separator counts as an action. That puts Delete Pinboard at index 4, which the triggers
    // below rely on.
    EXPECT_EQ(texts, (QStringList{"New Text…", "Rename…", "Color", "-", "Delete Pinboard"}));
    QMenu* colours = menu->actions()[2]->menu();
    ASSERT_TRUE(colours);
    QStringList names;
    for (QAction* action : colours->actions())
        names.append(action->text());
    EXPECT_EQ(names, (QStringList{"Red", "Orange", "Yellow", "Green", "Teal", "Blue", "Indigo", "Purple",
                                  "Pink", "Gray"}));

    // Triggering the actions stands in for clicks, and the menu is never popped up. Entry 5 of the
    // colours is Blue, counted from Red at 0, hence #007AFF in the expected calls.
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    colours->actions()[5]->trigger();
    menu->actions()[4]->trigger();
    EXPECT_EQ(calls,
              (QStringList{"new text on Work", "Rename Pinboard: Work", "Work #007AFF", "delete Work"}));
}

// Moving from one tab to the next can report the entry into Y before the exit from X. An exit
// therefore clears the target only if it names the current one; otherwise Y would lose its
// highlight while the drag is still over it.
TEST(PinboardBarTest, DropTargetingIgnoresALateExitOfAnotherTab)
{
    PinboardBar bar;
    const Pinboard x = makeBoard(QStringLiteral("X"));
    const Pinboard y = makeBoard(QStringLiteral("Y"));
    bar.setPinboards({x, y});
    bar.dragEntered(x.id);
    bar.dragEntered(y.id);
    bar.dragLeft(x.id); // reported after Y's entry
    EXPECT_EQ(bar.dropTargetID(), y.id);
    // X and Y sit at 1 and 2, behind the history tab.
    EXPECT_TRUE(bar.tabs()[2]->isDropTarget());
    EXPECT_FALSE(bar.tabs()[1]->isDropTarget());
    bar.dragLeft(y.id);
    EXPECT_FALSE(bar.dropTargetID());

    QList<QUuid> dropped;
    PinboardBar::Handlers handlers;
    handlers.drop = [&](const QUuid&, const QList<QUuid>& ids) { dropped = ids; };
    bar.setHandlers(handlers);
    // A drop without identifiers is refused, and the return value says so.
    EXPECT_FALSE(bar.dropped(x.id, {}));
    const QUuid a = QUuid::createUuid();
    EXPECT_TRUE(bar.dropped(x.id, {a}));
    EXPECT_EQ(dropped, QList<QUuid>{a});
}

TEST(PinboardDropTest, ReferencesAreReadOnlyFromTheirOwnBoundedType)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // Ordinary text on a drag must not be taken for cards.
    EXPECT_FALSE(PinboardDrop::carriesItemReferences(&text));
    EXPECT_TRUE(PinboardDrop::itemIDs(&text).isEmpty());

    QMimeData drag;
    drag.setData(PinboardDrop::itemReferenceType, references({a, b}));
    EXPECT_EQ(PinboardDrop::itemIDs(&drag), (QList<QUuid>{a, b}));
    // Several references one after another, each with its identifiers in order.
    EXPECT_EQ(PinboardDrop::decode("[" + references({b}) + "," + references({a}) + "]"),
              (QList<QUuid>{b, a}));
    // In order: no JSON at all, ids that is not a list, a list without one valid identifier, and
    // data one byte over the size limit. The failure message shows just 30 bytes, as the last case
    // is long.
    for (const QByteArray& bad :
         {QByteArray("not json"), QByteArray("{\"ids\":\"x\"}"), QByteArray("{\"ids\":[\"nope\",5]}"),
          QByteArray(PinboardDrop::maxReferenceBytes + 1, ' ')})
        EXPECT_TRUE(PinboardDrop::decode(bad).isEmpty()) << bad.left(30).toStdString();
}

// C is on the board before the drop. Dropping A and B must put them ahead of it in the order they
// were dragged, giving A, B, C rather than B, A, C.
TEST(PinboardDropTest, DroppedCardsEndUpFirstInDragOrder)
{
    const std::shared_ptr<ClipStore> store = ClipStore::inMemory(QStringLiteral("test"));
    const auto ingest = [&](const QString& text) {
        const CapturedClip clip({{QStringLiteral("public.utf8-plain-text"), text.toUtf8(), 0}},
                                QDateTime::currentDateTimeUtc());
        return store->ingest(clip, false)->itemID();
    };
    const QUuid a = ingest(QStringLiteral("A"));
    const QUuid b = ingest(QStringLiteral("B"));
    const QUuid c = ingest(QStringLiteral("C"));
    const Pinboard board =
        store->createPinboard(QStringLiteral("Board"), std::nullopt, QDateTime::currentDateTimeUtc());
    store->add(c, board.id, QDateTime::currentDateTimeUtc());

    qint64 tick = 0;
    // Adds one more millisecond on each call. Two calls within the same millisecond get +1 and +2,
    // so their times still differ.
    const auto now = [&] { return QDateTime::currentDateTimeUtc().addMSecs(++tick); };
    QStringList reports;
    const auto report = [&](const QString& operation, const std::exception&) { reports.append(operation); };
    // The third identifier belongs to no item in the store.
    PinboardDrop::pin(*store, {a, b, QUuid::createUuid()}, board.id, now, report);

    ClipQuery query;
    query.pinboardID = board.id;
    query.limit = 100;
    QList<QUuid> order;
    for (const ClipItem& item : store->items(query))
        order.append(item.id);
    EXPECT_EQ(order, (QList<QUuid>{a, b, c}));
    EXPECT_TRUE(reports.isEmpty()); // an identifier of no item is passed over quietly

    // A card already on the board moves to the top without a second entry.
    PinboardDrop::pin(*store, {c}, board.id, now, report);
    order.clear();
    for (const ClipItem& item : store->items(query))
        order.append(item.id);
    // C goes from last to first, and three entries remain, not four.
    EXPECT_EQ(order, (QList<QUuid>{c, a, b}));
}
