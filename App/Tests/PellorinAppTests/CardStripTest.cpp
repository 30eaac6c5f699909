/*
 * Exercises the card strip as a live widget: selection marks, scrolling, mouse handling, list
 * updates, thumbnail repaints and requests for more items. StripFixture shows a strip of 30 items
 * with stub resources. The tests then change it through its setters or send synthetic events to
 * the viewport of its list view, and read back card states, card rectangles, the scroll value or
 * the handler calls. A last test needs no widget and checks the message and symbol for an empty
 * strip.
 */
#include "Panel/CardResources.h"
#include "Panel/CardStrip.h"
#include "Panel/CardStripModel.h"

#include "TestSupport/TestHelpers.h"

#include <QListView>
#include <QScrollBar>
#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// Resources that answer at once and without real icons or images, so the tests depend neither on
// installed applications nor on thumbnail loading.
struct QuietResources : CardResources {
    std::optional<QIcon> appIcon(const std::optional<QString>&) override { return std::nullopt; }
    QColor tint(const std::optional<QString>&, ClipKind) override { return Qt::darkBlue; }
    QIcon fileIcon(const QString&) override { return {}; }
    std::optional<QImage> thumbnail(const QString&) override { return std::nullopt; }
    QDateTime now() override { return QDateTime::currentDateTimeUtc(); }
};

void send(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
          Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, modifiers);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and the handlers called directly from it have run by the next line.
    QCoreApplication::sendEvent(target, &event);
}

void click(QWidget* target, const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    send(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    // Qt reports the buttons still held after the event, hence the left button in the press and
    // none in the release.
    send(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
}

void doubleClick(QWidget* target, const QPoint& at)
{
    click(target, at);
    // In Qt's sequence the second press of a double click arrives as MouseButtonDblClick in place
    // of a MouseButtonPress, so a full click comes first and this pair follows.
    send(target, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

QList<ClipItem> makeItems(int count)
{
    QList<ClipItem> items;
    for (int i = 0; i < count; ++i) {
        ClipItem item;
        item.id = QUuid::createUuid();
        item.previewText = QStringLiteral("item %1").arg(i);
        item.lastUsedAt = QDateTime::currentDateTimeUtc();
        items.append(item);
    }
    return items;
}

struct StripFixture : ::testing::Test {
    QuietResources resources;
    // The strip is constructed with a reference to resources, so that member has to stay declared
    // above it: it is built first and destroyed last.
    CardStrip strip{resources};
    QList<ClipItem> items = makeItems(30);

    void SetUp() override
    {
        strip.resize(900, 300); // cards of 276 × 276, three and a bit in view
        // Tests read the scroll value right after a selection change, without waiting, so the
        // strip is told to reduce motion.
        strip.setReduceMotion([] { return true; });
        strip.setItems(items);
        strip.show();
        ASSERT_TRUE(PellorinTest::waitUntil([&] { return strip.isVisible(); }));
    }
    int scroll() const { return strip.view()->horizontalScrollBar()->value(); }
    // The rectangle is in viewport coordinates and follows the scroll position, so take the centre
    // after any scrolling and send the events to the viewport.
    QPoint cardCentre(int row) const { return strip.cardRect(row).center(); }
};

} // namespace

TEST_F(StripFixture, ShortcutNumbersAndSelectionOrders)
{
    EXPECT_EQ(strip.cardSize(), QSizeF(276, 276));
    for (int row = 0; row < 12; ++row) {
        const ClipCardPainter::State state = strip.cardState(row);
        if (row < 9)
            EXPECT_EQ(state.shortcutNumber, row + 1);
        else
            EXPECT_FALSE(state.shortcutNumber) << row;
    }

    // A single selected card is marked as selected but gets no order number; the numbers appear
    // once several cards are selected.
    OrderedSelection<QUuid> one;
    one.select(items[4].id);
    strip.setSelection(one);
    EXPECT_TRUE(strip.cardState(4).isSelected);
    EXPECT_FALSE(strip.cardState(4).selectionOrder);

    // The order is that of selecting, not of the rows: picking rows 2, 0 and 1 in turn numbers
    // them 1, 2 and 3.
    OrderedSelection<QUuid> three;
    three.select(items[2].id);
    three.toggle(items[0].id);
    three.toggle(items[1].id);
    strip.setSelection(three);
    EXPECT_EQ(strip.cardState(2).selectionOrder, 1);
    EXPECT_EQ(strip.cardState(0).selectionOrder, 2);
    EXPECT_EQ(strip.cardState(1).selectionOrder, 3);
    EXPECT_FALSE(strip.cardState(3).selectionOrder);
    EXPECT_FALSE(strip.cardState(3).isSelected);
}

TEST_F(StripFixture, CursorMovesScrollTheLeastAndShowingAgainReturnsToTheStart)
{
    OrderedSelection<QUuid> selection;
    selection.select(items[0].id);
    strip.setSelection(selection);
    EXPECT_EQ(scroll(), 0);

    // The fourth card is partly cut off at the right: just enough scroll to show it whole.
    selection.select(items[3].id);
    strip.setSelection(selection);
    const QRect fourth = strip.cardRect(3);
    // QRect::right() is the last column inside the rectangle, so a card flush with the edge of a
    // viewport 900 wide ends at 899.
    EXPECT_EQ(fourth.right(), strip.view()->viewport()->width() - 1);
    const int afterFourth = scroll();
    EXPECT_GT(afterFourth, 0);

    // A card already in view scrolls nothing.
    selection.select(items[2].id);
    strip.setSelection(selection);
    EXPECT_EQ(scroll(), afterFourth);

    // Back to the first: it is brought in at the left edge.
    selection.select(items[0].id);
    strip.setSelection(selection);
    EXPECT_EQ(strip.cardRect(0).left(), 0);

    selection.select(items[20].id);
    strip.setSelection(selection);
    EXPECT_GT(scroll(), 0);
    // The selection is not changed before this call, so the return to 0 comes from scrollToFirst
    // and not from bringing a selected card into view.
    strip.scrollToFirst();
    EXPECT_EQ(scroll(), 0);
}

TEST_F(StripFixture, AVerticalWheelScrollsSideways)
{
    // The pixel delta is empty and the angle delta is purely vertical: -240 is two notches of 120
    // towards the user. Sideways movement can therefore only come from the strip turning the
    // vertical part into a horizontal one.
    QWheelEvent wheel(QPointF(100, 100), strip.view()->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(strip.view()->viewport(), &wheel);
    EXPECT_GT(scroll(), 0);
}

TEST_F(StripFixture, ClicksDoubleClicksAndDragsGoToTheHandlers)
{
    QStringList calls;
    CardStrip::Handlers handlers;
    handlers.click = [&](const ClipItem& item, Qt::KeyboardModifiers modifiers) {
        calls.append(QStringLiteral("click %1%2")
                         .arg(item.previewText, modifiers & Qt::ControlModifier ? " ctrl" : ""));
    };
    handlers.doubleClick = [&](const ClipItem& item) {
        calls.append(QStringLiteral("double ") + item.previewText);
    };
    handlers.beginDrag = [&](const ClipItem& item) {
        calls.append(QStringLiteral("drag ") + item.previewText);
    };
    strip.setHandlers(handlers);
    QWidget* viewport = strip.view()->viewport();

    click(viewport, cardCentre(1), Qt::ControlModifier);
    doubleClick(viewport, cardCentre(2));
    // The gap between two cards belongs to no card.
    click(viewport, QPoint(strip.cardRect(0).right() + 4, 150));

    // Less than 6 points starts no drag; more does, once.
    const QPoint start = cardCentre(0);
    send(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // The three moves lie 5, 7 and about 20.6 points from the press in a straight line. The last
    // is well past the threshold too, yet the list expects a single drag.
    send(viewport, QEvent::MouseMove, start + QPoint(4, 3), Qt::NoButton, Qt::LeftButton);
    send(viewport, QEvent::MouseMove, start + QPoint(7, 0), Qt::NoButton, Qt::LeftButton);
    send(viewport, QEvent::MouseMove, start + QPoint(20, 5), Qt::NoButton, Qt::LeftButton);
    send(viewport, QEvent::MouseButtonRelease, start + QPoint(20, 5), Qt::LeftButton, Qt::NoButton);

    // A double click yields two clicks on its card before the double call. The click on item 0 is
    // expected ahead of its drag, so a click is reported without waiting for the button to be
    // released.
    const QStringList expected{QStringLiteral("click item 1 ctrl"), QStringLiteral("click item 2"),
                               QStringLiteral("click item 2"),      QStringLiteral("double item 2"),
                               QStringLiteral("click item 0"),      QStringLiteral("drag item 0")};
    EXPECT_EQ(calls, expected);
}

TEST_F(StripFixture, ListUpdatesKeepTheRowsThatStay)
{
    int resets = 0;
    int operations = 0;
    QObject::connect(&strip.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(&strip.model(), signal, [&] { ++operations; });
    // rowsMoved has a different signature from the other two signals, so it cannot share the loop
    // over member pointers and is connected separately.
    QObject::connect(&strip.model(), &QAbstractItemModel::rowsMoved, [&] { ++operations; });

    QList<ClipItem> next = items;
    const QList<ClipItem> fresh = makeItems(2);
    next.prepend(fresh[1]);
    next.prepend(fresh[0]);
    // With two rows put in front, index 10 is the former items[8]. Rows before the gap shift by
    // two, so items[7] is at 9; rows behind it shift by one, so items[29] is at 30; the removed id
    // answers -1.
    next.removeAt(10);
    strip.setItems(next);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(operations, 2); // one insertion of two rows, one removal
    EXPECT_EQ(strip.model().items(), next);
    EXPECT_EQ(strip.model().row(items[29].id), 30);
    EXPECT_EQ(strip.model().row(items[8].id), -1);
    EXPECT_EQ(strip.model().row(items[7].id), 9);

    // A used item moves to the front as one row.
    operations = 0;
    next.move(20, 0);
    strip.setItems(next);
    // One operation means the item was told as a move; a removal followed by an insertion would
    // count 2 and the view would lose track of the row.
    EXPECT_EQ(operations, 1);
    EXPECT_EQ(strip.model().items(), next);

    // A wholly different list, and one in reverse order, end up exactly as given.
    const QList<ClipItem> other = makeItems(200);
    strip.setItems(other);
    EXPECT_EQ(strip.model().items(), other);
    QList<ClipItem> reversed(other.rbegin(), other.rend());
    strip.setItems(reversed);
    EXPECT_EQ(strip.model().items(), reversed);
    EXPECT_EQ(strip.model().row(reversed[0].id), 0);

    // An empty list brings up the message in place of cards, and the next list with items has to
    // take it away again.
    strip.setItems({});
    EXPECT_TRUE(strip.isShowingEmptyMessage());
    strip.setItems(items);
    EXPECT_FALSE(strip.isShowingEmptyMessage());
    EXPECT_EQ(strip.model().items(), items);
}

TEST_F(StripFixture, AnArrivingThumbnailRepaintsOnlyItsVisibleCards)
{
    QList<ClipItem> withImages = items;
    // Rows 1 and 25 share a hash but only row 1 is in view, while row 2 is in view with another
    // hash. The arrival of "h" must therefore repaint row 1 alone.
    withImages[1].kind = ClipKind::image;
    withImages[1].thumbnailHash = QStringLiteral("h");
    withImages[25].kind = ClipKind::image;
    withImages[25].thumbnailHash = QStringLiteral("h"); // far out of view
    withImages[2].kind = ClipKind::image;
    withImages[2].thumbnailHash = QStringLiteral("other");
    strip.setItems(withImages);
    QList<QList<int>> repaints;
    QObject::connect(&strip, &CardStrip::cardsRepainted,
                     [&](const QList<int>& rows) { repaints.append(rows); });
    strip.thumbnailArrived(QStringLiteral("h"));
    ASSERT_EQ(repaints.size(), 1);
    EXPECT_EQ(repaints[0], QList<int>{1});
    // A hash that no card uses emits no signal at all, rather than one with an empty list, so the
    // count stays at 1.
    strip.thumbnailArrived(QStringLiteral("nobody"));
    EXPECT_EQ(repaints.size(), 1);
}

TEST_F(StripFixture, CardsNearTheEndAskForMore)
{
    QList<QUuid> asked;
    CardStrip::Handlers handlers;
    // The handler is set after the strip was first shown, and the asked ids are collected while it
    // scrolls to the far end.
    handlers.cardWillShow = [&](const QUuid& id) { asked.append(id); };
    strip.setHandlers(handlers);
    strip.view()->horizontalScrollBar()->setValue(strip.view()->horizontalScrollBar()->maximum());
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return asked.contains(items.last().id); }));
    for (const QUuid& id : asked)
        EXPECT_GE(strip.model().row(id), 30 - CardStrip::loadMoreMargin);
}

TEST(EmptyStripMessageTest, MessageAndSymbolByState)
{
    struct Case {
        EmptyStripMessage::State state;
        QString message;
        QString symbol;
    };
    const QString history = QStringLiteral("Copy something and it will appear here.");
    const QString pinboard = QStringLiteral(
        "This pinboard is empty.\nDrag a card here, choose “Pin to” in its menu, or create text with ✎.");
    const QString nothing = QStringLiteral("Nothing found");
    // A state holds the search text, the kind filter and whether a pinboard is shown. Either a
    // text or a filter gives "Nothing found", ahead of the pinboard's own message. The symbol
    // depends on the text alone: a kind filter without text keeps the clipboard, and any search
    // text here gives the magnifying glass.
    const QList<Case> cases{
        {{QString(), std::nullopt, false}, history, QStringLiteral("list.clipboard")},
        {{QString(), std::nullopt, true}, pinboard, QStringLiteral("list.clipboard")},
        {{QString(), ClipKind::image, false}, nothing, QStringLiteral("list.clipboard")},
        {{QString(), ClipKind::image, true}, nothing, QStringLiteral("list.clipboard")},
        {{QStringLiteral("zz"), std::nullopt, false}, nothing, QStringLiteral("magnifyingglass")},
        {{QStringLiteral("zz"), std::nullopt, true}, nothing, QStringLiteral("magnifyingglass")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EmptyStripMessage::message(c.state), c.message);
        EXPECT_EQ(EmptyStripMessage::symbol(c.state), c.symbol);
    }
}
