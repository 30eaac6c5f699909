/*
 * Writes groups of clip representations through the static PasteboardWriter into an in-memory
 * pasteboard, then inspects the items, the change count and the list of TIFF promises. A write
 * sorts representations into one item per entry, adds the own marker to each item, and promises a
 * TIFF where an entry has a PNG but no TIFF. The promise list belongs to the writer and not to a
 * pasteboard, so it is state that tests share and that each successful write replaces. Promises
 * that finish leave that list later, through the event loop, which is why some checks must turn
 * the loop first.
 */
#include "PellorinPaste/PasteboardWriter.h"

#include "PellorinCore/PasteboardTypes.h"
#include "PellorinPaste/TIFFPromise.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace Pellorin;
namespace Types = Pellorin::PasteboardTypes;
using Platform::PasteboardItemPtr;

namespace {

// With the default indexes, representations land in the same entry with equal sort indexes, so a
// test that leaves them out gets one item in the order written in the group.
ClipRepresentation rep(const QString& type, const QByteArray& data, qint64 entry = 0, qint64 sort = 0)
{
    ClipRepresentation r;
    r.type = type;
    r.data = data;
    r.entryIndex = entry;
    r.sortIndex = sort;
    return r;
}

// The colour never matters; tests pick different sizes so that a decoded image, or the promise
// behind it, can be traced back to the PNG it came from.
QByteArray pngOf(int width, int height)
{
    return PellorinTest::plainImage(width, height, Qt::red, "PNG", QImage::Format_ARGB32);
}

// Type and bytes of each offered type, in the item's order, without asking providers.
QList<std::pair<QString, QByteArray>> flavors(const PasteboardItemPtr& item)
{
    QList<std::pair<QString, QByteArray>> result;
    for (const QString& type : item->types()) {
        if (!item->dataProvider(type))
            result.append({type, item->data(type).value_or("<none>")});
    }
    return result;
}

class PasteboardWriterTest : public testing::Test {
protected:
    // The promise list outlives the fixture. A plain text write replaces the promises of an
    // earlier image write with none, so they don't show up in the next test's counts.
    void TearDown() override { PasteboardWriter::writePlainText({}, pasteboard); }

    Platform::FakePasteboard pasteboard;
};

} // namespace

TEST_F(PasteboardWriterTest, NothingToWriteLeavesEverythingAsItWas)
{
    // The starting state is one item and one promise, so a write that cleared the pasteboard or
    // the list before noticing it had nothing to write would be caught.
    ASSERT_TRUE(
        PasteboardWriter::write(PasteboardWriter::Group{rep(Types::png, pngOf(2, 2))}, false, pasteboard));
    const auto before = pasteboard.items();
    const qint64 count = pasteboard.changeCount();
    EXPECT_FALSE(PasteboardWriter::write(QList<PasteboardWriter::Group>{}, false, pasteboard));
    // A list of empty groups counts as nothing too: the check looks at the representations, not at
    // the number of groups.
    EXPECT_FALSE(PasteboardWriter::write(QList<PasteboardWriter::Group>{{}, {}}, true, pasteboard));
    EXPECT_FALSE(PasteboardWriter::write(PasteboardWriter::Group{}, false, pasteboard));
    EXPECT_EQ(pasteboard.items(), before);
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_EQ(PasteboardWriter::activePromises().size(), 1);
}

TEST_F(PasteboardWriterTest, EntriesInOrderRepresentationsBySortIndexEachMarked)
{
    // Entries 0, 2 and 5 become items 0, 1 and 2, whatever the gaps and the order in the group.
    // Sorting entry 0 gives b (1), d (1), a (3), b (7); the last b overwrites the bytes but keeps
    // the first b's place, so the item reads b, d, a.
    const PasteboardWriter::Group group{
        rep(QStringLiteral("t.c"), "c", 2, 0),  rep(QStringLiteral("t.a"), "a3", 0, 3),
        rep(QStringLiteral("t.e"), "e", 5, 0),  rep(QStringLiteral("t.b"), "b1", 0, 1),
        rep(QStringLiteral("t.d"), "d1", 0, 1), rep(QStringLiteral("t.b"), "b-later", 0, 7)};
    ASSERT_TRUE(PasteboardWriter::write(group, false, pasteboard));
    const auto items = pasteboard.items();
    ASSERT_EQ(items.size(), 3);
    using F = QList<std::pair<QString, QByteArray>>;
    // Equal sort indexes keep group order; a later representation of a type replaces its bytes.
    EXPECT_EQ(flavors(items[0]), (F{{QStringLiteral("t.b"), "b-later"},
                                    {QStringLiteral("t.d"), "d1"},
                                    {QStringLiteral("t.a"), "a3"},
                                    {Types::ownMarker, ""}}));
    EXPECT_EQ(flavors(items[1]), (F{{QStringLiteral("t.c"), "c"}, {Types::ownMarker, ""}}));
    EXPECT_EQ(flavors(items[2]), (F{{QStringLiteral("t.e"), "e"}, {Types::ownMarker, ""}}));
}

TEST_F(PasteboardWriterTest, PlainTextOnly)
{
    using F = QList<std::pair<QString, QByteArray>>;
    const PasteboardWriter::Group rich{rep(Types::html, "<b>x</b>", 0, 0), rep(Types::plainText, "x", 0, 1),
                                       rep(Types::png, pngOf(2, 2), 1, 0)};
    // Plain mode filters inside the entries and doesn't drop entries: the HTML of entry 0 goes,
    // and entry 1, left with nothing, still becomes an item.
    ASSERT_TRUE(PasteboardWriter::write(rich, true, pasteboard));
    auto items = pasteboard.items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(flavors(items[0]), (F{{Types::plainText, "x"}, {Types::ownMarker, ""}}));
    // An entry without plain text carries only the marker, and plain mode never promises TIFF.
    EXPECT_EQ(items[1]->types(), QStringList{Types::ownMarker});
    EXPECT_TRUE(PasteboardWriter::activePromises().isEmpty());

    // A group without any plain text is written whole.
    const PasteboardWriter::Group html{rep(Types::html, "<i>y</i>")};
    // The fallback is decided for the group as a whole. Entry 1 above had no plain text either,
    // yet it lost its PNG because entry 0 had some.
    ASSERT_TRUE(PasteboardWriter::write(html, true, pasteboard));
    items = pasteboard.items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(flavors(items[0]), (F{{Types::html, "<i>y</i>"}, {Types::ownMarker, ""}}));
}

TEST_F(PasteboardWriterTest, GroupsFollowEachOther)
{
    // Both representations have entry index 0 and still become two items: entry indexes count
    // within their own group and don't merge across groups.
    ASSERT_TRUE(PasteboardWriter::write(
        QList<PasteboardWriter::Group>{{rep(Types::plainText, "first")}, {rep(Types::plainText, "second")}},
        false, pasteboard));
    const auto items = pasteboard.items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->data(Types::plainText), QByteArray("first"));
    EXPECT_EQ(items[1]->data(Types::plainText), QByteArray("second"));
}

TEST_F(PasteboardWriterTest, TIFFIsPromisedOnlyForPNGWithoutTIFF)
{
    struct Case {
        const char* what;
        PasteboardWriter::Group group;
        bool promised;
    };
    const QByteArray png = pngOf(3, 2);
    // The order matters: the first case leaves a promise behind, so the zero expected in the
    // second also shows that a write drops the promises of the one before.
    const Case cases[] = {
        {"PNG only", {rep(Types::png, png)}, true},
        {"PNG and TIFF", {rep(Types::png, png), rep(Types::tiff, "stored tiff")}, false},
        {"JPEG only", {rep(Types::jpeg, "jpeg")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PasteboardWriter::write(c.group, false, pasteboard));
        const PasteboardItemPtr item = pasteboard.items().at(0);
        // A provider exists just for a promised type. With a stored TIFF the type is offered as
        // well, but with its bytes in place and no provider.
        EXPECT_EQ(bool(item->dataProvider(Types::tiff)), c.promised);
        EXPECT_EQ(PasteboardWriter::activePromises().size(), c.promised ? 1 : 0);
    }
}

TEST_F(PasteboardWriterTest, TIFFIsMadeOnRequestFromTheFirstPNG)
{
    // "First" goes by sort index, not by position in the group: the 7x3 image has index 1 and
    // comes before the 5x4 one with index 2.
    const PasteboardWriter::Group group{rep(Types::png, pngOf(5, 4), 0, 2),
                                        rep(Types::png, pngOf(7, 3), 0, 1)};
    ASSERT_TRUE(PasteboardWriter::write(group, false, pasteboard));
    ASSERT_EQ(PasteboardWriter::activePromises().size(), 1);
    EXPECT_EQ(PasteboardWriter::activePromises().front()->pngData(), group[1].data);
    // Asking the item for the promised type is what makes the promise convert its PNG; the write
    // itself only kept the PNG bytes.
    const std::optional<QByteArray> tiff = pasteboard.items().at(0)->data(Types::tiff);
    ASSERT_TRUE(tiff);
    QBuffer buffer;
    buffer.setData(*tiff);
    QImageReader reader(&buffer, "tiff");
    EXPECT_EQ(reader.size(), QSize(7, 3));
}

TEST_F(PasteboardWriterTest, BrokenPNGGivesNoTIFF)
{
    // The write succeeds because the PNG isn't decoded at that point. The failure shows up only on
    // request, as no data at all rather than as empty data.
    ASSERT_TRUE(PasteboardWriter::write(PasteboardWriter::Group{rep(Types::png, "\x89PNG broken")}, false,
                                        pasteboard));
    EXPECT_EQ(pasteboard.items().at(0)->data(Types::tiff), std::nullopt);
}

TEST_F(PasteboardWriterTest, LateFinishOfAnOldPromiseKeepsTheNewOnes)
{
    ASSERT_TRUE(
        PasteboardWriter::write(PasteboardWriter::Group{rep(Types::png, pngOf(2, 2))}, false, pasteboard));
    // Holding this pointer keeps the first promise alive, so its address can't be reused and the
    // comparison with the second one means something.
    const std::shared_ptr<TIFFPromise> first = PasteboardWriter::activePromises().front();
    // The second write clears the pasteboard, which finishes the first promise; its removal runs later.
    ASSERT_TRUE(
        PasteboardWriter::write(PasteboardWriter::Group{rep(Types::png, pngOf(3, 3))}, false, pasteboard));
    const std::shared_ptr<TIFFPromise> second = PasteboardWriter::activePromises().front();
    ASSERT_NE(first, second);
    // Runs the queued removal of the first promise. It must take out that promise alone; clearing
    // the whole list here would end the TIFF now on offer.
    QCoreApplication::processEvents();
    ASSERT_EQ(PasteboardWriter::activePromises().size(), 1);
    EXPECT_EQ(PasteboardWriter::activePromises().front(), second);

    // When the pasteboard lets go of the current promise, it leaves the list on the GUI thread.
    second->finishedWithDataProvider(pasteboard);
    // Still listed right after the call, since the removal is posted to the event loop; the wait
    // below turns the loop and lets it run.
    EXPECT_EQ(PasteboardWriter::activePromises().size(), 1);
    EXPECT_TRUE(PellorinTest::waitUntil([] { return PasteboardWriter::activePromises().isEmpty(); }));
}

TEST_F(PasteboardWriterTest, PlainStringIsMarkedAndEndsPromises)
{
    ASSERT_TRUE(
        PasteboardWriter::write(PasteboardWriter::Group{rep(Types::png, pngOf(2, 2))}, false, pasteboard));
    ASSERT_TRUE(PasteboardWriter::writePlainText(QStringLiteral("héllo"), pasteboard));
    const auto items = pasteboard.items();
    ASSERT_EQ(items.size(), 1);
    using F = QList<std::pair<QString, QByteArray>>;
    EXPECT_EQ(flavors(items[0]), (F{{Types::plainText, "h\xC3\xA9llo"}, {Types::ownMarker, ""}}));
    // No events were processed since the write, so the list is emptied by the write itself and not
    // by the old promise finishing.
    EXPECT_TRUE(PasteboardWriter::activePromises().isEmpty());
}

// Both kinds of failure return false, but they differ in effect: a write with nothing in it
// touches nothing, while a refused one has already changed the pasteboard and the promise list.
TEST_F(PasteboardWriterTest, RefusedWriteIsAFailure)
{
    pasteboard.setAcceptsWrites(false);
    EXPECT_FALSE(
        PasteboardWriter::write(PasteboardWriter::Group{rep(Types::png, pngOf(2, 2))}, false, pasteboard));
    // By then the pasteboard was cleared and the promises replaced.
    EXPECT_EQ(pasteboard.clearCount(), 1);
    EXPECT_EQ(PasteboardWriter::activePromises().size(), 1);
    EXPECT_FALSE(PasteboardWriter::writePlainText(QStringLiteral("x"), pasteboard));
}
