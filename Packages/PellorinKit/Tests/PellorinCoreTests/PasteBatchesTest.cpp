/*
 * Checks how items are split into batches for pasting: neighbouring text-like items share a batch,
 * and any other item stands alone. The first test uses labelled strings and its own predicate, the
 * second real clip items judged by their kind.
 */
#include "PellorinCore/PasteBatches.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// "t" text-like, "i" not; each letter is one item, numbered in order: "tti" -> t0 t1 i2.
QList<QString> itemsOf(const char* kinds)
{
    QList<QString> items;
    // The number is the position in the whole input, so a lost, repeated or moved item shows in
    // the result.
    for (int i = 0; kinds[i]; ++i)
        items.append(QString::fromLatin1(&kinds[i], 1) + QString::number(i));
    return items;
}

// No batches and one empty batch both come out as an empty string, which is why the empty input is
// checked separately below.
QString shape(const QList<QList<QString>>& batches)
{
    QStringList parts;
    for (const QList<QString>& batch : batches)
        parts.append(batch.join(u' '));
    return parts.join(QStringLiteral(" | "));
}

} // namespace

TEST(PasteBatchesTest, ConsecutiveTextsShareABatch)
{
    struct Case {
        const char* kinds;
        const char* batches;
    };
    // In "ttitt" the item i2 ends the first run, so t3 opens a new batch instead of joining t0 and
    // t1.
    const Case cases[] = {
        {"", ""}, // one empty batch, see below
        {"i", "i0"},
        {"t", "t0"},
        {"ttitt", "t0 t1 | i2 | t3 t4"},
        {"ii", "i0 | i1"},
        {"ti", "t0 | i1"},
        {"it", "i0 | t1"},
        {"ttt", "t0 t1 t2"},
        {"itti", "i0 | t1 t2 | i3"},
    };
    const auto isText = [](const QString& item) { return item.startsWith(u't'); };
    for (const Case& c : cases) {
        const QList<QList<QString>> batches = PasteBatches::make(itemsOf(c.kinds), isText);
        EXPECT_EQ(shape(batches), QString::fromLatin1(c.batches)) << c.kinds;
        if (*c.kinds) {
            for (const QList<QString>& batch : batches)
                EXPECT_FALSE(batch.isEmpty()) << c.kinds;
        }
    }
    const QList<QList<QString>> empty = PasteBatches::make(QList<QString>(), isText);
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(empty.first().isEmpty());
}

TEST(PasteBatchesTest, HistoryItemsAreTextLikeByKind)
{
    QList<ClipItem> items;
    for (ClipKind kind : {ClipKind::text, ClipKind::link, ClipKind::image, ClipKind::color, ClipKind::file}) {
        ClipItem item;
        item.id = QUuid::createUuid();
        item.kind = kind;
        items.append(item);
    }
    const QList<QList<ClipItem>> batches = PasteBatches::make(items);
    ASSERT_EQ(batches.size(), 4);
    // Text and link share a batch; the image then keeps the color, though text-like, from joining
    // them.
    EXPECT_EQ(batches[0], items.mid(0, 2));
    EXPECT_EQ(batches[1], items.mid(2, 1));
    EXPECT_EQ(batches[2], items.mid(3, 1));
    EXPECT_EQ(batches[3], items.mid(4, 1));
}
