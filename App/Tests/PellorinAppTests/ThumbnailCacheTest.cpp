/*
 * Checks how the thumbnail cache shares reads, treats failures, keeps to its budget and drops
 * waiters that are gone. Payloads come from a loader the tests control, which the cache runs off
 * the calling thread, so a test can hold a read while it goes on asking. Answers come back through
 * the event loop and are waited for, except for an image already in memory, which is answered
 * within the call.
 */
#include "Support/ThumbnailCache.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"

#include <QMutex>
#include <QSemaphore>

#include <atomic>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

QByteArray png(int width, int height)
{
    return PellorinTest::plainImage(width, height, Qt::darkCyan);
}

// Payloads by hash; each read is counted and can be held until the test lets it go.
struct Payloads {
    // Filled before the cache is asked, because reads look into it from another thread without a
    // lock.
    QHash<QString, QByteArray> files;
    std::atomic<int> reads{0};
    // Taking all 1000 permits makes every read wait; giving them back lets all of them through.
    QSemaphore gate{1000};

    // The loader points back at this object, so the payloads must outlive the cache; the tests
    // declare them first for that reason.
    ThumbnailCache::Loader loader()
    {
        return [this](const QString& hash) -> std::optional<QByteArray> {
            // Counted before the gate, so a read that is being held already shows in the number.
            ++reads;
            // The permit goes straight back, so a read passes the gate without using it up.
            gate.acquire();
            gate.release();
            if (!files.contains(hash))
                return std::nullopt;
            return files.value(hash);
        };
    }
};

} // namespace

TEST(ThumbnailCacheTest, ViewsAskingTogetherShareOneRead)
{
    Payloads payloads;
    payloads.files.insert(QStringLiteral("a"), png(720, 480));
    ThumbnailCache cache(payloads.loader());

    payloads.gate.acquire(1000); // hold the read until both have asked
    QList<std::optional<QImage>> answers;
    cache.image(QStringLiteral("a"), nullptr,
                [&](const std::optional<QImage>& image) { answers.append(image); });
    cache.image(QStringLiteral("a"), nullptr,
                [&](const std::optional<QImage>& image) { answers.append(image); });
    // A third request, without a callback, joins the same read and adds no answer.
    cache.request(QStringLiteral("a"));
    EXPECT_TRUE(cache.isLoading(QStringLiteral("a")));
    payloads.gate.release(1000);
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return answers.size() == 2; }));

    EXPECT_EQ(payloads.reads.load(), 1);
    EXPECT_EQ(cache.loadsStarted(), 1);
    ASSERT_TRUE(answers[0] && answers[1]);
    EXPECT_EQ(answers[0]->size(), QSize(720, 480));
    // 720 × 480 pixels at 4 bytes each make 1,382,400.
    EXPECT_EQ(ThumbnailCache::cost(*answers[0]), 1382400);
    EXPECT_EQ(cache.totalCost(), 1382400);

    // Now it is answered from memory at once.
    bool answeredAtOnce = false;
    cache.image(QStringLiteral("a"), nullptr,
                [&](const std::optional<QImage>& image) { answeredAtOnce = bool(image); });
    // Checked without waiting: the callback has to run inside the call to `image`.
    EXPECT_TRUE(answeredAtOnce);
    EXPECT_EQ(payloads.reads.load(), 1);
}

TEST(ThumbnailCacheTest, MissingAndUndecodablePayloadsAnswerNothingAndAreTriedAgain)
{
    Payloads payloads;
    payloads.files.insert(QStringLiteral("garbage"), QByteArray("\x89PNG but not really", 20));
    ThumbnailCache cache(payloads.loader());
    QStringList failed;
    QObject::connect(&cache, &ThumbnailCache::imageFailed, [&](const QString& hash) { failed.append(hash); });

    for (const QString& hash : {QStringLiteral("gone"), QStringLiteral("garbage")}) {
        // Asks twice for each hash, as a failure must not be remembered: 2 hashes × 2 attempts
        // give 4 reads and 4 failure signals.
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool answered = false;
            // Starts out holding an image, so the empty result below must have come from the
            // callback.
            std::optional<QImage> answer = QImage(1, 1, QImage::Format_RGB32);
            cache.image(hash, nullptr, [&](const std::optional<QImage>& image) {
                answered = true;
                answer = image;
            });
            ASSERT_TRUE(PellorinTest::waitUntil([&] { return answered; }));
            EXPECT_FALSE(answer) << hash.toStdString();
            EXPECT_FALSE(cache.cached(hash));
        }
    }
    EXPECT_EQ(payloads.reads.load(), 4);
    EXPECT_EQ(failed.size(), 4);
}

TEST(ThumbnailCacheTest, StaysWithinItsBudgetAndBoundsHugeImages)
{
    Payloads payloads;
    for (int i = 0; i < 6; ++i)
        payloads.files.insert(QString::number(i), png(100, 100)); // 40,000 each
    payloads.files.insert(QStringLiteral("huge"), png(4000, 500));
    // Room for two images of 40,000, since a third would bring the total to 120,000; older ones
    // have to go as later ones arrive.
    ThumbnailCache cache(payloads.loader(), 100000);

    for (int i = 0; i < 6; ++i)
        cache.request(QString::number(i));
    cache.waitForLoads();
    ASSERT_TRUE(PellorinTest::waitUntil(
        [&] { return cache.loadsStarted() == 6 && !cache.isLoading(QStringLiteral("5")); }));
    EXPECT_LE(cache.totalCost(), 100000);
    EXPECT_TRUE(cache.cached(QStringLiteral("5"))); // the latest stays

    // A cache with the default budget, so that the size is what gets tested here and not the
    // dropping of images.
    ThumbnailCache roomy(payloads.loader());
    std::optional<QImage> huge;
    roomy.image(QStringLiteral("huge"), nullptr, [&](const std::optional<QImage>& image) { huge = image; });
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return huge.has_value(); }));
    // The longer side is brought down to 1024, a factor of 0.256, and 500 × 0.256 gives 128.
    EXPECT_EQ(huge->size(), QSize(1024, 128));
}

TEST(ThumbnailCacheTest, AWaiterWhoseViewIsGoneIsNotCalled)
{
    Payloads payloads;
    payloads.files.insert(QStringLiteral("a"), png(10, 10));
    ThumbnailCache cache(payloads.loader());
    payloads.gate.acquire(1000);
    auto* view = new QObject;
    bool called = false;
    bool loaded = false;
    // The callback must never come, so the end of the load is recognised by this signal instead.
    QObject::connect(&cache, &ThumbnailCache::imageLoaded, [&] { loaded = true; });
    cache.image(QStringLiteral("a"), view, [&](const std::optional<QImage>&) { called = true; });
    // The read is still held at the gate, so the view is certain to be gone before there is an
    // answer for it.
    delete view;
    payloads.gate.release(1000);
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return loaded; }));
    EXPECT_FALSE(called);
}
