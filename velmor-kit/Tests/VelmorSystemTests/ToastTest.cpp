/*
 * Covers toasts from their parts to their life on screen: display time, announcement text, tint,
 * symbol images, the content widget, and then placement and replacement through Toast::show. The
 * placement tests feed a fake platform with chosen screens and a mouse position, so the expected
 * geometry can be computed from constants. The toast on screen is shared by the whole process
 * through Toast::current(), so tests that show one first wait for it to be null and wait again
 * before they end.
 */
#include "FakePlatform.h"

#include "VelmorSystem/SymbolImages.h"
#include "VelmorSystem/Toast.h"
#include "VelmorSystem/ToastView.h"

#include "TestSupport/TestHelpers.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Velmor;
using namespace std::chrono_literals;

namespace {
// The visible frame leaves out 40 pixels at the bottom here and 30 at the top of the second
// screen, so frame and visible frame differ on both.
const Platform::ScreenInfo primary{QRect(0, 0, 1000, 800), QRect(0, 0, 1000, 760)};
const Platform::ScreenInfo second{QRect(1000, 0, 1600, 900), QRect(1000, 30, 1600, 870)};

// Waits until no toast is on screen, so each test starts without one.
void waitForNoToast()
{
    ASSERT_TRUE(PellorinTest::waitUntil([] { return Toast::current() == nullptr; }, 10000));
}
} // namespace

TEST(ToastTest, DisplayTimeGrowsWithTheDetail)
{
    // The expected times follow 2200 ms plus 35 ms per character, capped at 7000 ms: 100
    // characters give 2200 + 3500 = 5700, 137 give 6995, and 138 would give 7030 and are cut to
    // 7000. A missing detail and an empty one both get the base time.
    const std::pair<std::optional<QString>, std::chrono::milliseconds> cases[] = {
        {std::nullopt, 2200ms},
        {QString(), 2200ms},
        {QString(100, QLatin1Char('x')), 5700ms},
        {QString(137, QLatin1Char('x')), 6995ms},
        {QString(138, QLatin1Char('x')), 7000ms},
        {QString(500, QLatin1Char('x')), 7000ms},
        // A flag is one character to the reader, however many code units it takes.
        {QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), 2235ms},
    };
    for (const auto& [detail, expected] : cases)
        EXPECT_EQ(Toast::displayTime(detail), expected) << (detail ? detail->size() : -1);
}

TEST(ToastTest, AnnouncementJoinsTitleAndDetail)
{
    EXPECT_EQ(Toast::announcement(QStringLiteral("Saved"), std::nullopt), QStringLiteral("Saved"));
    // Unlike std::nullopt, an empty detail still counts as present, so the separator stays at the
    // end.
    EXPECT_EQ(Toast::announcement(QStringLiteral("Saved"), QString()), QStringLiteral("Saved. "));
    EXPECT_EQ(Toast::announcement(QStringLiteral("Saved"), QStringLiteral("3 items")),
              QStringLiteral("Saved. 3 items"));
}

TEST(ToastTest, WarningsAreOrangeEverythingElseGreen)
{
    // The two reference colours come from tint() itself, so the test fixes which symbols share a
    // colour and not the exact shades.
    const QColor orange = ToastView::tint(QStringLiteral("xmark"));
    const QColor green = ToastView::tint(QStringLiteral("checkmark.circle.fill"));
    EXPECT_NE(orange, green);
    for (const char* symbol :
         {"xmark.circle.fill", "hand.raised.fill", "exclamationmark.triangle.fill", "eye.slash"})
        EXPECT_EQ(ToastView::tint(QLatin1String(symbol)), orange) << symbol;
    for (const char* symbol : {"checkmark.circle.fill", "doc.on.clipboard.fill", ""})
        EXPECT_EQ(ToastView::tint(QLatin1String(symbol)), green) << symbol;
}

TEST(ToastTest, SymbolsComeFromTheBundleWhenTheThemeHasNone)
{
    for (const char* symbol : {"exclamationmark.triangle.fill", "xmark.circle.fill", "hand.raised.fill",
                               "checkmark.circle.fill", "doc.on.clipboard.fill"}) {
        SCOPED_TRACE(symbol);
        EXPECT_TRUE(SymbolImages::hasBundledImage(QLatin1String(symbol)));
        const QImage image = SymbolImages::image(QLatin1String(symbol), 18, Qt::red);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(18, 18));
        bool painted = false;
        // The right size alone would also fit a fully transparent image, so this looks for one
        // nearly opaque pixel with strong red, the colour asked for. Both loops stop at the first
        // hit.
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) > 200;
        EXPECT_TRUE(painted);
    }
    EXPECT_TRUE(SymbolImages::image(QStringLiteral("no.such.symbol"), 18, Qt::red).isNull());
}

TEST(ToastTest, ContentShowsTheDetailOnlyWhenItHasText)
{
    // The caller owns the returned widget; the labels found below are its children and go with it.
    std::unique_ptr<QWidget> plain(
        ToastView::make(QStringLiteral("Copied"), QString(), QStringLiteral("nothing")));
    // Without text the detail label is not created at all, whereas the symbol label exists even
    // for an unknown symbol and merely has a null pixmap.
    EXPECT_EQ(plain->findChild<QLabel*>(QStringLiteral("ToastDetail")), nullptr);
    EXPECT_EQ(plain->findChild<QLabel*>(QStringLiteral("ToastTitle"))->text(), QStringLiteral("Copied"));
    EXPECT_TRUE(plain->findChild<QLabel*>(QStringLiteral("ToastSymbol"))->pixmap().isNull());

    // 1000 characters, far more than four lines of the detail width can hold, so the text must be
    // cut and end in an ellipsis.
    const QString longDetail = QStringLiteral("word ").repeated(200);
    std::unique_ptr<QWidget> detailed(
        ToastView::make(QStringLiteral("Copied"), longDetail, QStringLiteral("checkmark.circle.fill")));
    const QLabel* detail = detailed->findChild<QLabel*>(QStringLiteral("ToastDetail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->wordWrap());
    EXPECT_LE(detail->maximumWidth(), ToastView::detailWidth);
    EXPECT_LT(detail->text().size(), longDetail.size());
    EXPECT_TRUE(detail->text().endsWith(QChar(0x2026)));
    const int lineHeight = detail->fontMetrics().lineSpacing();
    // The height is measured at the full detail width; four lines are allowed, with 2 pixels of
    // slack.
    EXPECT_LE(detail->heightForWidth(ToastView::detailWidth), 4 * lineHeight + 2);
    EXPECT_FALSE(detailed->findChild<QLabel*>(QStringLiteral("ToastSymbol"))->pixmap().isNull());

    // Text that fits within the width and line count comes back unchanged, without an ellipsis.
    EXPECT_EQ(ToastView::limitedDetail(QStringLiteral("short"), 320, 4), QStringLiteral("short"));
}

TEST(ToastTest, ShownBottomCentreOfTheScreenUnderTheMouse)
{
    waitForNoToast();
    FakePlatform platform;
    platform.screens->screenList = {primary, second};
    platform.screens->main = primary;
    // This point lies on the second screen, which spans x 1000 to 2599, and not on the main one,
    // so falling back to the main screen would fail the test.
    platform.screens->mouse = QPoint(1500, 400);
    Toast::show(*platform.screens, QStringLiteral("Copied"), std::nullopt,
                QStringLiteral("checkmark.circle.fill"), WindowSharingType::none);
    Toast* toast = Toast::current();
    ASSERT_NE(toast, nullptr);
    FloatingPanel* panel = toast->panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->canBecomeKey());
    EXPECT_FALSE(panel->isClickable());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(panel->sharingType(), WindowSharingType::none);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Copied"));
    const QRect frame = panel->geometry();
    // Centres are whole pixels, so an odd or even panel width can shift the result by one.
    EXPECT_NEAR(frame.center().x(), second.visibleFrame.center().x(), 1);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 on both sides: the
    // visible frame ends at 30 + 870 = 900, and the toast must end distanceFromBottom above that.
    EXPECT_EQ(frame.bottom() + 1, second.visibleFrame.bottom() + 1 - Toast::distanceFromBottom);
    EXPECT_EQ(panel->windowOpacity(), 1.0) << "no compositor: no fade";
    waitForNoToast();
    EXPECT_FALSE(panel == nullptr);
}

TEST(ToastTest, WithoutScreensItIsPlacedAroundTheOrigin)
{
    waitForNoToast();
    FakePlatform platform;
    // The fake gets no screens here, so the placement acts as if the screen were an empty
    // rectangle at (0, 0): a panel 200 wide would start at x = -100, with its lower edge
    // distanceFromBottom above zero.
    Toast::show(*platform.screens, QStringLiteral("Copied"), std::nullopt,
                QStringLiteral("checkmark.circle.fill"), WindowSharingType::readOnly);
    ASSERT_NE(Toast::current(), nullptr);
    const QRect frame = Toast::current()->panel()->geometry();
    EXPECT_EQ(frame.x(), -frame.width() / 2);
    EXPECT_EQ(frame.y() + frame.height(), -Toast::distanceFromBottom);
    waitForNoToast();
}

TEST(ToastTest, NewToastReplacesTheOneOnScreenAtOnce)
{
    waitForNoToast();
    FakePlatform platform;
    platform.screens->screenList = {primary};
    Toast::show(*platform.screens, QStringLiteral("First"), std::nullopt, QStringLiteral("xmark.circle.fill"),
                WindowSharingType::none);
    // QPointer turns null when its object is destroyed, which lets the test watch the toast go
    // without keeping it alive.
    QPointer<Toast> first = Toast::current();
    QPointer<FloatingPanel> firstPanel = first->panel();
    // The four characters of detail give this toast 2200 + 140 = 2340 ms against 2200 ms for the
    // first, and it also starts later, so it is still up when the first one's time ends.
    Toast::show(*platform.screens, QStringLiteral("Second"), QStringLiteral("more"),
                QStringLiteral("xmark.circle.fill"), WindowSharingType::none);
    QPointer<Toast> second = Toast::current();
    EXPECT_NE(first, second);
    // The old panel is hidden within the call to show(), with no event loop turn in between; the
    // toast object itself may go later.
    EXPECT_FALSE(firstPanel->isVisible());
    EXPECT_TRUE(second->panel()->isVisible());
    // The first toast's time runs out first; it must leave the second one alone.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return first.isNull(); }, 5000));
    EXPECT_EQ(Toast::current(), second);
    EXPECT_TRUE(second->panel()->isVisible());
    waitForNoToast();
    // No longer being current and being destroyed are separate events, so the destruction gets a
    // wait of its own.
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return second.isNull(); }));
}
