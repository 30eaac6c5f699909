/*
 * Checks how panel cards get their shared resources: a thumbnail whose load failed is loaded again
 * only after a pause, and the time that ages are measured from is a whole minute. The cache is
 * given a loader that the test controls, and signal spies show when a retry is due and when a
 * picture arrives.
 */
#include "Panel/PanelCardResources.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "Support/IconProvider.h"
#include "Support/ThumbnailCache.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"

#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

using namespace Pellorin;
using PellorinTest::waitUntil;

TEST(PanelCardResourcesTest, AFailedThumbnailIsAskedForAgainAfterAPause)
{
    Platform::FakeWorkspace workspace;
    IconProvider icons(workspace);
    // The payload is missing at first (still being written), then there.
    std::atomic<int> loads{0};
    // Atomic, because the loader may run on another thread than the test.
    std::atomic<bool> written{false};
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QByteArray encoded = PellorinTest::encodedImage(picture);
    ThumbnailCache thumbnails([&](const QString&) -> std::optional<QByteArray> {
        ++loads;
        if (!written)
            return std::nullopt;
        return encoded;
    });
    PanelCardResources resources(icons, thumbnails);
    QSignalSpy retries(&resources, &PanelCardResources::thumbnailRetryDue);
    QSignalSpy arrivals(&resources, &PanelCardResources::thumbnailArrived);

    EXPECT_FALSE(resources.thumbnail(QStringLiteral("h")));
    ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
    // The condition is never true, so this just lets 100 ms pass for the failure to be noted.
    waitUntil([] { return false; }, 100);
    // Painted again and again meanwhile: no new load before the pause is over.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(resources.thumbnail(QStringLiteral("h")));
    EXPECT_EQ(loads, 1);

    written = true;
    const auto pause = PanelCardResources::firstRetryDelay.count();
    ASSERT_TRUE(waitUntil([&] { return retries.count() == 1; }, int(pause) + 2000));
    // The signal only tells that a retry is due; this request starts the second load and still
    // returns nothing.
    EXPECT_FALSE(resources.thumbnail(QStringLiteral("h")));
    ASSERT_TRUE(waitUntil([&] { return arrivals.count() == 1; }));
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(resources.thumbnail(QStringLiteral("h")));
}

TEST(PanelCardResourcesTest, EveryCardMeasuresItsAgeToTheSameWholeMinute)
{
    Platform::FakeWorkspace workspace;
    IconProvider icons(workspace);
    ThumbnailCache thumbnails([](const QString&) { return std::optional<QByteArray>(); });
    PanelCardResources resources(icons, thumbnails);
    const QDateTime now = resources.now();
    EXPECT_EQ(now.time().second(), 0);
    EXPECT_EQ(now.time().msec(), 0);
    EXPECT_LE(now, QDateTime::currentDateTimeUtc());
    EXPECT_GT(now.secsTo(QDateTime::currentDateTimeUtc()), -1);
    // At 10:15:42 the time is 10:15:00, 42 seconds back; a whole minute plus the time between the
    // calls must stay below 61.
    EXPECT_LT(now.secsTo(QDateTime::currentDateTimeUtc()), 61);
}
