/*
 * Checks the text form of a saved window frame, the rules that place a window on the screens at
 * hand, and the way from a stored default to a finished settings window. The placement tests pass
 * made-up screen rectangles to static functions, so the real display plays no part in them. The
 * last test stores a broken value under an autosave name, builds a window with that name and looks
 * at what it came out as.
 */
#include "VelmorSettingsUI/SettingsWindow.h"
#include "VelmorSettingsUI/WindowFrameAutosave.h"

#include "VelmorSystem/UserDefaults.h"

#include <QSettings>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

using Velmor::WindowFrameAutosave;

TEST(WindowFrameAutosaveTest, DecodeAcceptsOnlyFourSaneNumbers)
{
    EXPECT_EQ(WindowFrameAutosave::decode(QStringLiteral("10 20 860 620")), QRect(10, 20, 860, 620));
    // Negative positions are valid, because a screen left of or above the primary one has negative
    // coordinates. Only the width and height must be positive.
    EXPECT_EQ(WindowFrameAutosave::decode(QStringLiteral("-1900 -5 800 600")), QRect(-1900, -5, 800, 600));
    // The height 200000 fits an int and is refused all the same, so a range check is needed on top
    // of parsing. 99999999999 does not even fit 32 bits.
    for (const char* garbage :
         {"", "garbage", "10 20 860", "10 20 860 620 5", "10 20 -860 620", "10 20 0 620", "1e3 20 860 620",
          "10 20 860 99999999999", "10 20 860 200000", "nan nan nan nan"})
        EXPECT_EQ(WindowFrameAutosave::decode(QString::fromLatin1(garbage)), std::nullopt) << garbage;
    const QRect frame(-40, 30, 900, 640);
    EXPECT_EQ(WindowFrameAutosave::decode(WindowFrameAutosave::encode(frame)), frame);
}

TEST(WindowFrameAutosaveTest, PlacementKeepsASavedFrameOnlyWhereAScreenIs)
{
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QRect primary = screens.first();
    const QSize size(860, 620);
    const QSize minimum(740, 480);
    // The fallback frame is centred in the usable area, not in the whole screen, so the expected
    // value goes through usableArea as well.
    QRect centred(QPoint(0, 0), size);
    centred.moveCenter(WindowFrameAutosave::usableArea(primary).center());

    struct Case {
        const char* name;
        std::optional<QRect> saved;
        QRect expected;
    };
    // The sliver case shows 20 x 5 pixels: columns 1900 to 1919 and rows 1075 to 1079 of the first
    // screen. The left-edge case keeps 600 of its 900 columns visible, which is enough to leave it
    // alone.
    const Case cases[] = {
        {"nothing saved", std::nullopt, centred},
        {"on the first screen", QRect(100, 80, 900, 700), QRect(100, 80, 900, 700)},
        {"on the second screen", QRect(2000, 100, 900, 700), QRect(2000, 100, 900, 700)},
        {"grown to the minimum", QRect(100, 80, 300, 200), QRect(100, 80, 740, 480)},
        {"on a screen that was unplugged", QRect(4000, 100, 900, 700), centred},
        {"above every screen", QRect(100, -900, 900, 700), centred},
        {"only a sliver on screen", QRect(1900, 1075, 900, 700), centred},
        {"partly off the left edge", QRect(-300, 100, 900, 700), QRect(-300, 100, 900, 700)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowFrameAutosave::placement(c.saved, size, minimum, screens, primary), c.expected)
            << c.name;
}

TEST(WindowFrameAutosaveTest, AWindowFitsAScreenSmallerThanItWherePlacedAndItsTitleBarStaysOnIt)
{
    // 1920 x 1080 at twice the scale, with a top bar; and a small second screen to its right.
    const QRect small(0, 27, 960, 513);
    const QList<QRect> screens = {small, QRect(960, 0, 800, 600)};
    const QSize size(860, 620);
    const QSize minimum(740, 480);
    // Each height here, the requested 620 included, exceeds both screens (513 and 600), so each
    // frame must be cut. The last one also straddles the border at x = 960.
    for (const std::optional<QRect>& saved :
         {std::optional<QRect>(), std::optional<QRect>(QRect(50, 40, 860, 620)),
          std::optional<QRect>(QRect(-100, 300, 1900, 1100)),
          std::optional<QRect>(QRect(900, 30, 860, 620))}) {
        const QRect frame = WindowFrameAutosave::placement(saved, size, minimum, screens, small);
        SCOPED_TRACE(testing::Message()
                     << (saved ? WindowFrameAutosave::encode(*saved).toStdString() : "none") << " -> "
                     << WindowFrameAutosave::encode(frame).toStdString());
        // Inside one screen, with room for the title bar above it.
        EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
            // One screen has to hold the whole frame; a frame spread over two screens fails.
            return WindowFrameAutosave::usableArea(screen).contains(frame);
        }));
    }
    // A frame that fits stays where it was put.
    EXPECT_EQ(WindowFrameAutosave::placement(QRect(1000, 60, 760, 490), size, minimum, screens, small),
              QRect(1000, 60, 760, 490));
}

TEST(WindowFrameAutosaveTest, GarbageInTheDefaultsOpensCentredAtTheRequestedSize)
{
    {
        auto settings = Velmor::UserDefaults::open();
        settings->setValue(WindowFrameAutosave::key(QStringLiteral("Garbled")),
                           QStringLiteral("x y -5 nonsense"));
    }
    EXPECT_EQ(WindowFrameAutosave::savedFrame(QStringLiteral("Garbled")), std::nullopt);
    std::unique_ptr<QWidget> window(Velmor::SettingsWindow::make(
        new QWidget, QStringLiteral("Title"), QSize(860, 620), QSize(740, 480), QStringLiteral("Garbled")));
    // As large as asked where the screen has room (the test's screen may be smaller).
    const QSize room =
        WindowFrameAutosave::usableArea(QGuiApplication::primaryScreen()->availableGeometry()).size();
    EXPECT_EQ(window->size(), QSize(860, 620).boundedTo(room));
    // The minimum has to shrink with the room, since a widget cannot be made smaller than its
    // minimum size.
    EXPECT_EQ(window->minimumSize(), QSize(740, 480).boundedTo(room));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Title"));
    // The unique_ptr owns the window. If closing deleted it too, it would be destroyed twice.
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(window->isVisible());
}
