/*
 * Builds the settings controls one at a time and checks the sizes, colours, signals and geometry
 * they report. Tests that read laid-out positions resize and show the widget and then run the
 * event loop, because child geometry is final only after the layouts have run. Size hints, colours
 * and signals are read straight from widgets that are not shown. Expected colours are computed
 * through SettingsStyle from a widget's own palette, so they don't depend on the theme of the
 * machine. The test of the header's fallbacks changes process-wide application names and puts them
 * back at its end.
 */
#include "VelmorSettingsUI/AppHeader.h"
#include "VelmorSettingsUI/DividedRows.h"
#include "VelmorSettingsUI/IconTile.h"
#include "VelmorSettingsUI/MenuPicker.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/RowHint.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsPage.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SettingsSwitch.h"
#include "VelmorSettingsUI/ToggleRow.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Velmor;

namespace {
// A control of a given height, to see how the row grows around it.
QWidget* box(int height)
{
    // Made without a parent, so the row that receives it has to adopt it. The fixed size sets
    // minimum and maximum alike: a layout can neither stretch nor squeeze it, and the row's height
    // depends only on the number passed in.
    auto* widget = new QWidget;
    widget->setFixedSize(40, height);
    return widget;
}

} // namespace

TEST(SettingRowTest, HeightFollowsTheControlAndNeverDropsBelow44)
{
    // A 26 high control gives a row of 46 further down, so the space around a control is 20. Here
    // 18 + 20 = 38 stays under the floor, and the row reports 44.
    SettingRow small(QStringLiteral("Sound on Copy"), std::nullopt, std::nullopt, box(18));
    EXPECT_EQ(small.sizeHint().height(), 44);
    SettingRow pill(QStringLiteral("Clear History"), std::nullopt, std::nullopt,
                    new PillButton(QStringLiteral("Clear…"), false));
    EXPECT_EQ(pill.sizeHint().height(), 46);
    // A picker is 26 high like a pill button, so its row comes to the same 26 + 20 = 46, and rows
    // with either control line up in a card.
    SettingRow picker(QStringLiteral("Keep History For"), std::nullopt, std::nullopt,
                      new MenuPicker(QStringLiteral("3 Months"), {QStringLiteral("3 Months")}, {}));
    EXPECT_EQ(picker.sizeHint().height(), 46);
    // A null control is a valid argument. The height then comes from the title's font, which
    // differs between machines, so only the lower bound is checked here; the floor itself is read
    // exactly from minimumHeight.
    SettingRow empty(QStringLiteral("Version"), std::nullopt, std::nullopt, nullptr);
    EXPECT_GE(empty.sizeHint().height(), 44);
    EXPECT_EQ(empty.minimumHeight(), 44);
    EXPECT_EQ(empty.titleLabel()->text(), QStringLiteral("Version"));
}

TEST(SettingRowTest, SubtitleAboveWarningAndLongHintsWrap)
{
    // Eight copies of 37 characters make 296, far more than one line of a row 460 wide can hold.
    const QString longText = QString(QStringLiteral("A long explanation that has to wrap. ")).repeated(8);
    SettingRow row(QStringLiteral("Maximum Disk Space"), longText,
                   QStringLiteral("Older items will be removed."),
                   new PillButton(QStringLiteral("Change"), false));
    row.resize(460, 100);
    row.show();
    // The height of wrapping text depends on the width, so the row is asked for its height at 460.
    // A widget without height-for-width answers -1, and then the plain size hint is used.
    row.resize(460, row.heightForWidth(460) > 0 ? row.heightForWidth(460) : row.sizeHint().height());
    QApplication::processEvents();
    // These two are fatal checks because the pointers are dereferenced right below.
    ASSERT_NE(row.subtitleHint(), nullptr);
    ASSERT_NE(row.warningHint(), nullptr);
    // QRect::bottom() is the last pixel row inside the rectangle, so a strict comparison means
    // that the two hints don't share even one row of pixels.
    EXPECT_LT(row.subtitleHint()->geometry().bottom(), row.warningHint()->geometry().top());
    EXPECT_EQ(row.warningHint()->color(), SettingsStyle::orange(row.palette()));
    EXPECT_TRUE(row.subtitleHint()->wordWrap());
    EXPECT_GT(row.height(), 70) << "the wrapped subtitle makes the row taller";
    // The control stays at the trailing edge, vertically centred.
    const QRect control = row.control()->geometry();
    // The tolerance of 2 absorbs the rounding of QRect::center() and of the layout when the
    // heights are odd.
    EXPECT_NEAR(control.center().y(), row.rect().center().y(), 2);
    // QRect::right() is left + width - 1. In a row 460 wide the last column is 459, and the
    // control must end the right padding before that.
    EXPECT_EQ(control.right(), row.width() - 1 - SettingsStyle::rowPadding.right());
}

// Inside a card on a page, as the panes use them: a row is its padding and its lines, nothing more, however
// a wrapping label would guess its height on its own.
TEST(SettingRowTest, RowsInACardAreAsTallAsTheirLinesAndNoTaller)
{
    // The rows cover the cases that matter for height: no hint, one short hint, one hint that
    // wraps, and a subtitle together with a warning.
    SettingsPage page;
    auto* card = new SettingsCard(QStringLiteral("Privacy"), std::nullopt);
    auto* plain = new ToggleRow(QStringLiteral("Pause Recording"), std::nullopt, false);
    auto* backups = new ToggleRow(QStringLiteral("Exclude From Backups"),
                                  QStringLiteral("Keep the clipboard history out of backups."), false);
    auto* wrapping = new ToggleRow(
        QStringLiteral("Hide During Screen Sharing"),
        QStringLiteral("The panel, preview and Paste Stack are invisible in screen sharing and recordings, "
                       "and this explanation is long enough to need a second line in a card of this width."),
        true);
    auto* warned = new SettingRow(QStringLiteral("Maximum Disk Space"), QStringLiteral("Images count too."),
                                  QStringLiteral("Lower than what is stored now: older items will go."),
                                  new PillButton(QStringLiteral("Change…"), false));
    // The elements of a braced list must have one common type for the loop to deduce it, hence the
    // casts to QWidget.
    for (QWidget* row : {static_cast<QWidget*>(plain), static_cast<QWidget*>(backups),
                         static_cast<QWidget*>(wrapping), static_cast<QWidget*>(warned)})
        card->addRow(row);
    page.addBlock(card);
    page.resize(640, 700);
    page.show();
    // One round may not be enough: a wrapping label first gets its width, and the height that
    // follows from it can post another layout request. Reading earlier could catch a height from
    // in between.
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();

    // Asks a label what its text needs at the width the layout really gave it. Comparing that with
    // the actual height shows surplus space that a size hint would hide.
    const auto linesOf = [](const QLabel* label) { return label->heightForWidth(label->width()); };
    const QMargins padding = SettingsStyle::rowPadding;
    for (SettingRow* row : {static_cast<SettingRow*>(plain), static_cast<SettingRow*>(backups),
                            static_cast<SettingRow*>(wrapping), warned}) {
        // Adds the row's title to each failure message inside the loop, which otherwise wouldn't
        // tell which row was wrong.
        SCOPED_TRACE(row->titleLabel()->text().toStdString());
        // Adds up the row by hand: top padding, title, bottom padding, then a gap of 2 and the
        // lines of each hint. The row with subtitle and warning has two hints, so its gaps add 4.
        int expected = padding.top() + linesOf(row->titleLabel()) + padding.bottom();
        for (const QLabel* hint : row->findChildren<RowHint*>()) {
            expected += 2 + linesOf(hint);
            // Sits inside the hint loop, so a row without hints skips it: there the 44 floor may
            // give the title more room than its line needs.
            EXPECT_EQ(row->titleLabel()->height(), linesOf(row->titleLabel()))
                << "a short title takes one line";
            // Checked besides the row's total, so that a label which is too tall can't be balanced
            // by another that is too short.
            EXPECT_EQ(hint->height(), linesOf(hint));
        }
        // The floor applies to the sum, not to its parts: a row whose lines and padding come to
        // less than 44 is still 44 high.
        EXPECT_EQ(row->height(), qMax(44, expected));
    }
    // An absolute bound, because the sums above are built from the labels' own answers and would
    // follow them if a short hint asked for two lines.
    EXPECT_LE(backups->height(), 54) << "one title line and one hint line";
    EXPECT_GT(wrapping->height(), backups->height()) << "a hint that wraps adds its line";
}

TEST(SettingsCardTest, HeadingOnlyWithTitleOrAccessory)
{
    // With neither title nor accessory the heading is left out altogether, and a footer that was
    // not given has no label, so callers must expect null from footerLabel().
    SettingsCard bare(std::nullopt, std::nullopt);
    EXPECT_FALSE(bare.hasHeading());
    EXPECT_EQ(bare.footerLabel(), nullptr);

    // The accessory alone brings up a heading after construction. The title label stays null even
    // then, so hasHeading() doesn't promise that titleLabel() can be used.
    SettingsCard withAccessory(std::nullopt, QStringLiteral("Footer text"));
    withAccessory.setAccessory(new PillButton(QStringLiteral("Add App…"), false));
    EXPECT_TRUE(withAccessory.hasHeading());
    EXPECT_EQ(withAccessory.titleLabel(), nullptr);
    ASSERT_NE(withAccessory.footerLabel(), nullptr);
    EXPECT_TRUE(withAccessory.footerLabel()->wordWrap());

    // The optional holds a value here, though the string in it is empty. Only std::nullopt means
    // that there is no title.
    SettingsCard emptyTitle(QString(), std::nullopt);
    EXPECT_TRUE(emptyTitle.hasHeading()) << "an empty title still counts as a title";
}

TEST(SettingsCardTest, DividersSitBetweenShownRowsOnly)
{
    // No events are processed between the steps below, so the card has to update its dividers
    // within the hide, show or delete itself.
    SettingsCard card(QStringLiteral("Apps"), std::nullopt);
    QList<QWidget*> rows;
    for (int i = 0; i < 4; ++i) {
        rows.append(new SettingRow(QStringLiteral("Row %1").arg(i), std::nullopt, std::nullopt, nullptr));
        card.addRow(rows.last());
    }
    card.show();
    EXPECT_EQ(card.rows()->visibleDividerCount(), 3);
    rows[0]->hide(); // a conditional first row goes away: the next is first and loses its line
    EXPECT_EQ(card.rows()->visibleDividerCount(), 2);
    // Rows 1 and 3 are left. They are not neighbours in the list, yet one divider stands between
    // them, since hidden rows don't count.
    rows[2]->hide();
    EXPECT_EQ(card.rows()->visibleDividerCount(), 1);
    rows[0]->show();
    EXPECT_EQ(card.rows()->visibleDividerCount(), 2);
    // Deletes the row without telling the card first, and the card must drop it by itself. Rows 0
    // and 1 remain shown, which makes one divider. The pointer in the list dangles from here on.
    delete rows[3];
    EXPECT_EQ(card.rows()->visibleDividerCount(), 1);

    // A lone row is first and last at once and has nothing to be divided from.
    SettingsCard single(std::nullopt, std::nullopt);
    single.addRow(new SettingRow(QStringLiteral("Only"), std::nullopt, std::nullopt, nullptr));
    single.show();
    EXPECT_EQ(single.rows()->visibleDividerCount(), 0);
}

TEST(PillButtonTest, LookFollowsProminenceRoleAndState)
{
    // The height is already 26 on a button that was never shown or laid out, so rows can rely on
    // it when they compute their size hint.
    PillButton quiet(QStringLiteral("Show"), false);
    EXPECT_EQ(quiet.height(), 26);
    EXPECT_EQ(quiet.backgroundColor(), SettingsStyle::fieldFill(quiet.palette()));
    EXPECT_EQ(quiet.foregroundColor(), SettingsStyle::primary(quiet.palette()));
    EXPECT_EQ(quiet.paintOpacity(), 1.0);

    PillButton destructive(QStringLiteral("Clear History…"), false);
    // The destructive role colours the title alone; the background stays that of a quiet button.
    destructive.setDestructive(true);
    EXPECT_EQ(destructive.foregroundColor(), SettingsStyle::red(destructive.palette()));
    EXPECT_EQ(destructive.backgroundColor(), SettingsStyle::fieldFill(destructive.palette()));

    PillButton prominent(QStringLiteral("Continue"), true);
    // Prominence wins over the destructive role: the title is white, not red, because it sits on
    // the accent.
    prominent.setDestructive(true);
    EXPECT_EQ(prominent.foregroundColor(), QColor(Qt::white));
    // The accent, deepened where needed so that its white title keeps 4.5:1.
    EXPECT_GE(SettingsStyle::contrast(prominent.backgroundColor(), Qt::white), 4.5);
    EXPECT_EQ(prominent.backgroundColor(),
              SettingsStyle::readable(SettingsStyle::accent(prominent.palette()), Qt::white));
    prominent.setDown(true);
    EXPECT_EQ(prominent.paintOpacity(), 0.7);
    // Disabled: plain and dimmed, never faded as a whole (a faded title is unreadable).
    prominent.setEnabled(false);
    EXPECT_EQ(prominent.paintOpacity(), 1.0) << "disabled wins over pressed";
    EXPECT_EQ(prominent.backgroundColor(), SettingsStyle::fieldFill(prominent.palette()));
    // A disabled widget's palette answers from its Disabled group. The copy switched to Active
    // gives the full secondary colour, which the title must use so that it isn't dimmed a second
    // time by the palette.
    QPalette active = prominent.palette();
    active.setCurrentColorGroup(QPalette::Active);
    EXPECT_EQ(prominent.foregroundColor(), SettingsStyle::secondary(active));

    PillButton wide(QStringLiteral("A much longer label than the other"), false);
    EXPECT_GT(wide.sizeHint().width(), quiet.sizeHint().width());
}

TEST(ToggleRowTest, ReportsFlipsAndShowsOutsideChangesQuietly)
{
    ToggleRow row(QStringLiteral("Sound on Copy"), std::nullopt, true);
    // Attached before setOn(), so a signal sent by the setter would be counted. The setter is for
    // state that comes from outside; only a flip by the user is reported.
    QSignalSpy flips(&row, &ToggleRow::toggled);
    EXPECT_TRUE(row.isOn());
    row.setOn(false);
    EXPECT_FALSE(row.isOn());
    EXPECT_EQ(flips.count(), 0);
    // The row was set to off above, so the click turns it on and the signal carries true.
    row.toggle()->click();
    ASSERT_EQ(flips.count(), 1);
    EXPECT_TRUE(flips.first().first().toBool());
    EXPECT_EQ(row.sizeHint().height(), 44);
}

TEST(MenuPickerTest, MenuChecksTheSelectionAndReportsAChoice)
{
    // The options are plain numbers. The function passed in makes the titles, so 7 is shown as "7
    // days" in the button and in the menu alike.
    const QList<QVariant> options = {1, 7, 30};
    MenuPicker picker(7, options, [](const QVariant& v) { return QStringLiteral("%1 days").arg(v.toInt()); });
    EXPECT_EQ(picker.currentTitle(), QStringLiteral("7 days"));
    EXPECT_EQ(picker.height(), 26);
    QMenu* menu = picker.menu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("7 days"));
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[0]->isChecked());

    QSignalSpy chosen(&picker, &MenuPicker::chosen);
    // Triggering the action goes the way of a user's choice: the selection moves first to 30, the
    // title follows, and the value itself is reported, not its text.
    menu->actions()[2]->trigger();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toInt(), 30);
    EXPECT_EQ(picker.currentTitle(), QStringLiteral("30 days"));
    // The option already chosen is no change: nobody is told (an owner would rewrite and rebuild).
    picker.menu()->actions()[2]->trigger();
    EXPECT_EQ(chosen.count(), 1);

    // The title is formatted from the value, not looked up among the options, so 365 still reads
    // well. No action matches it, so none is checked, and the setter sends no signal.
    picker.setSelection(365); // from elsewhere, and none of the options
    EXPECT_EQ(picker.currentTitle(), QStringLiteral("365 days"));
    EXPECT_EQ(chosen.count(), 1);
    for (QAction* action : picker.menu()->actions())
        EXPECT_FALSE(action->isChecked());

    // With no options the menu is empty but the current value is still shown.
    MenuPicker none(QStringLiteral("Pop"), {}, [](const QVariant& v) { return v.toString(); });
    EXPECT_TRUE(none.menu()->actions().isEmpty());
    EXPECT_EQ(none.currentTitle(), QStringLiteral("Pop"));
}

TEST(IconTileTest, RadiusAndSymbolScaleWithTheSide)
{
    // The radius is 27% and the symbol 52% of the side, so both grow in step with the tile.
    EXPECT_DOUBLE_EQ(IconTile::cornerRadius(100), 27.0);
    EXPECT_DOUBLE_EQ(IconTile::symbolSize(100), 52.0);
    IconTile tile(QStringLiteral("gearshape.fill"), Qt::gray, 22);
    EXPECT_EQ(tile.size(), QSize(22, 22));
    // The symbol is drawn white on the tile: the centre is lighter than the tile's gray.
    const QImage image = tile.grab().toImage();
    bool white = false;
    // Searches the middle 12 by 12 pixels and stops at the first hit. Qt::gray has a brightness of
    // about 160, so the limit of 230 can't be met by the tile itself.
    for (int x = 5; x < 17 && !white; ++x) {
        for (int y = 5; y < 17 && !white; ++y)
            white = qGray(image.pixel(x, y)) > 230;
    }
    EXPECT_TRUE(white);

    // The symbol is as big as asked, not more: on a 100 tile its box is 52, and this drawing spans 20 of
    // its 24 units, so about 43.
    const QImage large = IconTile::pixmap(QStringLiteral("lock.shield.fill"), Qt::black, 100, 1.0).toImage();
    QRect drawn;
    for (int y = 0; y < large.height(); ++y) {
        for (int x = 0; x < large.width(); ++x) {
            // Counts only bright and nearly opaque pixels, which leaves out the black tile, its
            // transparent corners and the faint edge of the symbol. Joining them one by one grows
            // the bounding box of the drawing.
            if (qGray(large.pixel(x, y)) > 200 && qAlpha(large.pixel(x, y)) > 200)
                drawn |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(drawn.isEmpty());
    // 52 * 20 / 24 is about 43.3. The range of 41 to 46 leaves room for smoothed edges, but a
    // symbol scaled to fill its whole box of 52 would fail.
    EXPECT_GE(drawn.height(), 41);
    EXPECT_LE(drawn.height(), 46);
}

TEST(AppHeaderTest, TheSubtitleIsDimmedAlsoInsideAList)
{
    QListWidget list;
    auto* item = new QListWidgetItem(&list);
    auto* header = new AppHeader(QStringLiteral("Version 1.0"));
    // The list takes ownership of the header and places it inside its viewport, so the header
    // inherits its palette from there. That is the situation in which a subtitle could lose its
    // own colour.
    list.setItemWidget(item, header);
    list.show();
    QApplication::processEvents();
    auto* subtitle = header->findChild<QLabel*>(QStringLiteral("AppHeaderSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    auto* name = header->findChild<QLabel*>(QStringLiteral("AppHeaderName"));
    // Asks for the role the label really paints with, so the check holds however the dimming was
    // set up.
    const QColor drawn = subtitle->palette().color(subtitle->foregroundRole());
    EXPECT_EQ(drawn, SettingsStyle::secondary(list.palette()));
    EXPECT_NE(drawn, name->palette().color(name->foregroundRole()));
}

TEST(AppHeaderTest, NameAndVersionFallBackInOrder)
{
    // These values belong to the whole process and other tests may read them. The checks below are
    // all non-fatal, so a failure doesn't leave the test before the values are restored.
    const QString displayBefore = QGuiApplication::applicationDisplayName();
    const QString nameBefore = QCoreApplication::applicationName();
    const QString versionBefore = QCoreApplication::applicationVersion();

    QCoreApplication::setApplicationName(QStringLiteral("Sample"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sample Display"));
    EXPECT_EQ(AppHeader::appName(), QStringLiteral("Sample Display"));
    // With the display name emptied, the plain application name takes over.
    QGuiApplication::setApplicationDisplayName(QString());
    EXPECT_EQ(AppHeader::appName(), QStringLiteral("Sample"));

    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.1"));
    EXPECT_EQ(AppHeader::version(), QStringLiteral("2.5.1"));
    AppHeader header(QStringLiteral("Version 2.5.1"));
    EXPECT_EQ(header.subtitleLabel()->text(), QStringLiteral("Version 2.5.1"));

    QCoreApplication::setApplicationName(nameBefore);
    QGuiApplication::setApplicationDisplayName(displayBefore);
    QCoreApplication::setApplicationVersion(versionBefore);
}

TEST(SettingsPageTest, ColumnIsAtMost760AndCentred)
{
    SettingsPage page;
    page.addBlock(new QLabel(QStringLiteral("block")));
    page.resize(1200, 600);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(page.column()->width(), 760);
    const int left = page.column()->geometry().left();
    // The -1 accounts for QRect::right() being the last column inside. In a page 1200 wide the
    // column covers 220 to 979, and 1200 - 979 - 1 gives 220 on the right as well. An odd
    // remainder may differ by 1.
    const int right = page.widget()->width() - page.column()->geometry().right() - 1;
    EXPECT_NEAR(left, right, 1);
    // Below the maximum the column takes the full width of the page content instead of keeping 760
    // and being cut off.
    page.resize(500, 600);
    QApplication::processEvents();
    EXPECT_EQ(page.column()->width(), page.widget()->width());
}
