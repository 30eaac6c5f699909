#include "Services/IngestionQueue.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

IngestionQueue::Entry entryOfBytes(qsizetype bytes, char fill)
{
    return {CapturedClip({{QStringLiteral("public.utf8-plain-text"), QByteArray(bytes, fill)}},
                         QDateTime::currentDateTimeUtc()),
            false};
}

} // namespace

// What waits for a store that takes no copy is bounded by its bytes: past the budget a copy is refused
// (the caller says so), one is always taken into an empty queue whatever its size, and room comes back
// as clips are taken, in their order.
TEST(IngestionQueueTest, WaitingClipsAreBoundedByTheirBytesAndKeepTheirOrder)
{
    IngestionQueue queue(100);
    EXPECT_EQ(queue.put(entryOfBytes(60, 'a')), IngestionQueue::Put::queued);
    EXPECT_EQ(queue.put(entryOfBytes(40, 'b')), IngestionQueue::Put::queued);
    EXPECT_EQ(queue.put(entryOfBytes(1, 'c')), IngestionQueue::Put::full);
    EXPECT_EQ(queue.bytes(), 100);
    EXPECT_EQ(queue.size(), 2u);

    const std::optional<IngestionQueue::Entry> first = queue.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->clip.flavors.first().data, QByteArray(60, 'a'));
    EXPECT_EQ(queue.put(entryOfBytes(50, 'd')), IngestionQueue::Put::queued);
    const std::vector<IngestionQueue::Entry> rest = queue.takeUpTo(10);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].clip.flavors.first().data, QByteArray(40, 'b'));
    EXPECT_EQ(rest[1].clip.flavors.first().data, QByteArray(50, 'd'));
    EXPECT_EQ(queue.bytes(), 0);

    EXPECT_EQ(queue.put(entryOfBytes(500, 'e')), IngestionQueue::Put::queued);
    EXPECT_EQ(queue.discard(), 1u);
    EXPECT_EQ(queue.bytes(), 0);
    EXPECT_EQ(queue.put(entryOfBytes(1, 'f')), IngestionQueue::Put::closed);
}
