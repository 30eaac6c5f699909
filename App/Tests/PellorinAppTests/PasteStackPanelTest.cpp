/*
 * Checks the stack's panel as the user would see it: its size and place, the numbered rows, their
 * titles and the buttons. Each test but the two on pure functions starts a stack in a
 * PanelHarness, changes the queue through the harness or by clicking, and reads the widgets
 * directly afterwards without waiting.
 */
#include "PasteStackPanelHarness.h"
#include "Stack/StackRow.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Pellorin;

// From one to seven rows each further row adds 46 pixels: three rows give 178 + 2 × 46 = 270,
// seven give 178 + 6 × 46 = 454. An empty queue is as high as one row, because its hint needs the
// room, and beyond seven the height stays.
TEST(PasteStackPanelTest, HeightFollowsTheQueueUpToSevenRows)
{
    const QList<std::pair<int, int>> table{{0, 178}, {1, 178}, {2, 224}, {3, 270}, {4, 316},
                                           {5, 362}, {6, 408}, {7, 454}, {9, 454}, {100, 454}};
    for (const auto& [count, height] : table)
        EXPECT_EQ(StackPanelController::height(count), height) << count;
}

TEST(PasteStackPanelTest, EmptyStackJustStarted)
{
    PanelHarness h;
    h.stack->start();
    // Top right of the 1280 pixel wide screen: x is 944, which leaves 16 pixels to the right edge.
    EXPECT_EQ(h.window().geometry(), QRect(1280 - 320 - 16, 12, 320, 178));
    EXPECT_EQ(h.window().sharingType(), Velmor::WindowSharingType::readOnly);
    // isVisibleTo() asks whether the widget would show if the window did, so the checks on parts
    // do not depend on the window itself.
    EXPECT_TRUE(h.view().emptyText()->isVisibleTo(&h.window()));
    EXPECT_EQ(h.view().emptyText()->text(),
              QStringLiteral("Copy items one after another — they’ll line up here."));
    EXPECT_FALSE(h.view().countBadge()->isVisibleTo(&h.window()));
    EXPECT_FALSE(h.view().clearButton()->isVisibleTo(&h.window()));
    EXPECT_EQ(h.view().closeButton()->toolTip(), QStringLiteral("Close Paste Stack"));
    EXPECT_FALSE(h.view().list()->isVisibleTo(&h.window()));
    EXPECT_EQ(h.view().footerText()->text(), QStringLiteral("Each Ctrl+V pastes the next item."));
    EXPECT_EQ(h.view().footerButton(), nullptr);

    // One item: "Paste Next" appears.
    h.add(makeItem(QStringLiteral("a")));
    ASSERT_NE(h.view().footerButton(), nullptr);
    EXPECT_EQ(h.view().footerButton()->text(), QStringLiteral("Paste Next"));
    // The first item takes the place of the hint, so the panel does not grow yet.
    EXPECT_EQ(h.window().height(), 178);
}

TEST(PasteStackPanelTest, RowsAreNumberedHeadFirstAndFollowTheQueue)
{
    PanelHarness h;
    h.stack->start();
    QList<QUuid> ids;
    for (int i = 1; i <= 9; ++i)
        ids << h.add(makeItem(QStringLiteral("item %1").arg(i)));
    // Nine rows are two more than the panel shows at once; the height stops at that of seven.
    EXPECT_EQ(h.window().height(), 454);
    EXPECT_EQ(h.view().countBadge()->text(), QStringLiteral("9"));
    EXPECT_TRUE(h.view().countBadge()->isVisibleTo(&h.window()));
    EXPECT_TRUE(h.view().clearButton()->isVisibleTo(&h.window()));
    EXPECT_EQ(h.view().clearButton()->toolTip(), QStringLiteral("Clear"));
    EXPECT_EQ(h.view().list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    auto rows = h.view().rows();
    ASSERT_EQ(rows.size(), 9);
    EXPECT_TRUE(rows[0]->isHead());
    EXPECT_EQ(rows[0]->title(), QStringLiteral("item 1"));
    // Indexes count from 0 while the titles count from 1, so the ninth item has index 8.
    EXPECT_EQ(rows[8]->index(), 8);
    EXPECT_EQ(rows[1]->removeButton()->toolTip(), QStringLiteral("Remove"));

    // The head's remove button drops it: the next row takes the highlight and the numbers move down.
    rows[0]->removeButton()->click();
    // Fetched again, because the list taken before the click still holds the removed row.
    rows = h.view().rows();
    ASSERT_EQ(rows.size(), 8);
    EXPECT_TRUE(rows[0]->isHead());
    EXPECT_EQ(rows[0]->title(), QStringLiteral("item 2"));
    EXPECT_EQ(rows[0]->index(), 0);

    // Clear empties the list and shrinks the panel; the stack goes on.
    h.view().clearButton()->click();
    EXPECT_TRUE(h.view().rows().isEmpty());
    EXPECT_EQ(h.window().height(), 178);
    EXPECT_TRUE(h.stack->isActive());

    // Unlike Clear, Close ends the run. The window object remains and is only hidden.
    h.view().closeButton()->click();
    EXPECT_FALSE(h.stack->isActive());
    EXPECT_FALSE(h.window().isVisible());
}

// An image is named by its size even when it has a title, and without a size by its kind alone.
// Other items show their own title, else the first line that is not blank, trimmed, else the name
// of their kind.
TEST(PasteStackPanelTest, RowTitles)
{
    ClipItem image = makeItem(QString(), ClipKind::image);
    image.title = QStringLiteral("Holiday");
    image.imageWidth = 800;
    image.imageHeight = 600;
    ClipItem unsized = makeItem(QString(), ClipKind::image);
    ClipItem lines = makeItem(QStringLiteral("\n\n   third line\nfourth"));
    ClipItem titled = makeItem(QStringLiteral("body"));
    titled.title = QStringLiteral("My title");
    ClipItem blank = makeItem(QStringLiteral("  \n "), ClipKind::link);
    ClipItem big = makeItem(QString(), ClipKind::image);
    // Five digits show that numbers get no group separators.
    big.imageWidth = 19200;
    big.imageHeight = 10800;

    const QList<std::pair<ClipItem, QString>> table{
        {image, QStringLiteral("Image 800 × 600")},
        {unsized, QStringLiteral("Image")},
        {lines, QStringLiteral("third line")},
        {titled, QStringLiteral("My title")},
        {blank, QStringLiteral("Link")},
        {big, QStringLiteral("Image 19200 × 10800")},
    };
    for (const auto& [item, title] : table)
        EXPECT_EQ(StackView::rowTitle(item), title);
}

TEST(PasteStackPanelTest, PanelStaysWhereTheUserLeftItAcrossRuns)
{
    PanelHarness h;
    h.stack->start();
    EXPECT_TRUE(static_cast<StackPanelController*>(h.stack->panel())->hasBeenPositioned());
    h.window().move(0, 300); // the user drags it to the left edge
    h.stack->stop();
    // A larger screen makes the difference visible: a panel placed afresh would be at x = 1920 -
    // 320 - 16 = 1584 and y = 12, not at 0 and 300.
    h.screen = QRect(0, 0, 1920, 1080);
    h.stack->start();
    EXPECT_EQ(h.window().geometry(), QRect(0, 300, 320, 178));
    h.add(makeItem(QStringLiteral("a")));
    h.add(makeItem(QStringLiteral("b")));
    EXPECT_EQ(h.window().geometry(), QRect(0, 300, 320, 224)); // grows downwards, top-left kept
}

// With no screen to place it on, the panel gets its size but does not count as positioned. The
// next start therefore tries again, and finds the usual corner once there is a screen.
TEST(PasteStackPanelTest, WithoutAScreenThePanelIsPlacedLater)
{
    PanelHarness h;
    h.hasScreen = false;
    h.stack->start();
    EXPECT_FALSE(static_cast<StackPanelController*>(h.stack->panel())->hasBeenPositioned());
    EXPECT_EQ(h.window().size(), QSize(320, 178));
    h.stack->stop();
    h.hasScreen = true;
    h.stack->start();
    EXPECT_TRUE(static_cast<StackPanelController*>(h.stack->panel())->hasBeenPositioned());
    EXPECT_EQ(h.window().geometry(), QRect(1280 - 320 - 16, 12, 320, 178));
}
