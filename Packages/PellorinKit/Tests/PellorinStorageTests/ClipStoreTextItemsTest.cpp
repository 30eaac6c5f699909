/*
 * Checks what happens to an item when text is added or edited, or when an image or a thumbnail is
 * given to a file item. Much of it turns on the content hash, which decides whether a later copy
 * brings an existing item forward or stores a new one. The tests also follow the payloads as they
 * move between files and rows, and count change_log rows to show that a refused call wrote
 * nothing. Those that look for payload files use a store on disk, the others one in memory.
 */
#include "PellorinStorage/ChangeLog.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/ClipStore.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"

#include "StoreTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinStorageTest;
using Kind = ClipStore::IngestResult::Kind;

namespace {

// Counts rows of every op, so storing an item and changing it once makes two.
qint64 itemChanges(ClipStore& store, const QUuid& id)
{
    return count(store,
                 QStringLiteral("SELECT COUNT(*) FROM change_log WHERE entity = 'item' AND entityID = ?"),
                 {ChangeLog::idText(id)});
}

// Stores a clip that holds just a file URL. No test creates a file at the path it passes, so the
// kind rests on the URL alone. The check of the kind matters because attachImage and setThumbnail
// refuse items of other kinds.
QUuid fileItem(ClipStore& store, const QString& path, const QDateTime& when)
{
    const auto result =
        store.ingest(clip({{PasteboardTypes::fileURL, QUrl::fromLocalFile(path).toEncoded()}}, when), false);
    EXPECT_TRUE(result);
    EXPECT_EQ(store.item(result->itemID())->kind, ClipKind::file);
    return result->itemID();
}

} // namespace

TEST(ClipStoreTextItemsTest, AddTextStoresOrBumpsAndTitlesOnlyUntitledItems)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const auto first =
        store->addText(QStringLiteral("typed text"), QStringLiteral("  My note \n"), std::nullopt, at(100));
    ASSERT_TRUE(first);
    // The title is trimmed at both ends before it is stored.
    EXPECT_EQ(store->item(*first)->title, QStringLiteral("My note"));
    EXPECT_EQ(store->item(*first)->createdAt, at(100));

    // The same text again is the same item, bumped; its title stays.
    const auto again =
        store->addText(QStringLiteral("typed text"), QStringLiteral("Other"), std::nullopt, at(200));
    EXPECT_EQ(again, first);
    EXPECT_EQ(store->item(*first)->title, QStringLiteral("My note"));
    // The first add counts as one use and the second makes it two, without a second item.
    EXPECT_EQ(store->item(*first)->useCount, 2);
    EXPECT_EQ(store->statistics().itemCount, 1);

    const auto blank =
        store->addText(QStringLiteral("second"), QStringLiteral(" \n\t"), std::nullopt, at(300));
    ASSERT_TRUE(blank);
    // A title of nothing but white space is no title, and the item is logged once.
    EXPECT_EQ(store->item(*blank)->title, std::nullopt);
    EXPECT_EQ(itemChanges(*store, *blank), 1);

    const qint64 logRows = count(*store, QStringLiteral("SELECT COUNT(*) FROM change_log"));
    // Empty text is refused before anything is written, even with a title and a pinboard given.
    EXPECT_EQ(store->addText(QString(), QStringLiteral("Title"), QUuid::createUuid(), at(400)), std::nullopt);
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM change_log")), logRows);
}

// Two live items must not share a content hash, and none may keep the hash of text it has lost;
// otherwise a copy would bring the wrong item forward.
TEST(ClipStoreTextItemsTest, AnEditedItemNeverAnswersToContentItNoLongerHolds)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid one = insertText(*store, QStringLiteral("one"), at(100));
    const QUuid two = insertText(*store, QStringLiteral("two"), at(200));

    // Edited to text that another live item holds: the edited item takes neither hash.
    store->updateText(two, QStringLiteral("one"), at(300));
    const auto edited = store->item(two);
    EXPECT_EQ(edited->previewText, QStringLiteral("one"));
    // The hash of "one" stays with the first item. Keeping the hash of "two" would be wrong as
    // well, since a later copy of "two" would then land on an item that reads "one".
    EXPECT_NE(edited->contentHash, store->item(one)->contentHash);
    EXPECT_NE(edited->contentHash, ContentHasher::hash(ClipKind::text, QByteArrayView("two")));
    EXPECT_EQ(edited->modifiedAt, at(300));

    // So copying the old text again stores it, and copying "one" bumps the original item.
    const auto copied = store->ingest(textClip(QStringLiteral("two"), at(400)), false);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->kind, Kind::inserted);
    EXPECT_NE(copied->itemID(), two);
    const auto copiedOne = store->ingest(textClip(QStringLiteral("one"), at(500)), false);
    // Both items now read "one", but only the original has its hash, so that is the one updated.
    EXPECT_EQ(copiedOne, ClipStore::IngestResult::updated(one));

    // Edited to unique text: it takes that text's hash, and the kind follows the classifier.
    store->updateText(two, QStringLiteral("https://example.org/x"), at(600));
    // The hash is taken with the kind, so the expected value needs the new kind, link, and not the
    // text kind the item had before.
    EXPECT_EQ(store->item(two)->contentHash,
              ContentHasher::hash(ClipKind::link, QByteArrayView("https://example.org/x")));
    EXPECT_EQ(store->item(two)->kind, ClipKind::link);
    EXPECT_EQ(store->plainText(two), QStringLiteral("https://example.org/x"));
    // The search finds the edited text, so the index has followed the edit.
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("example.org"), {}, 100)).size(), 1);
}

TEST(ClipStoreTextItemsTest, UpdatingAMissingOrTombstonedItemChangesNothing)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid id = insertText(*store, QStringLiteral("gone"), at(100));
    store->deleteItems({id}, at(200));
    // Taken after the deletion, which is logged too, so only the two updates are measured.
    const qint64 logRows = count(*store, QStringLiteral("SELECT COUNT(*) FROM change_log"));
    store->updateText(id, QStringLiteral("back"), at(300));
    store->updateText(QUuid::createUuid(), QStringLiteral("nobody"), at(300));
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM change_log")), logRows);
    // The item's text went with its deletion; a row here would mean an update had put content back
    // into it.
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM clip_representation")), 0);
    // A deleted item can still be read by its id, but its preview is empty and stays so.
    EXPECT_EQ(store->item(id)->previewText, QString());
}

// Large text is kept in a file and small text in the row. Each edit has to remove the payload it
// replaces, or files nobody refers to would pile up.
TEST(ClipStoreTextItemsTest, UpdatingMovesPayloadsBetweenFilesAndRowAndDropsTheThumbnail)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QString big(70000, u'b');
    const QUuid id = insertText(store, big, at(100));
    // The file is found by the hash of the bytes alone, without the kind that goes into an item's
    // content hash.
    const QString oldPath = *ClipStoreTesting::blobs(store).path(ContentHasher::hash(big.toUtf8()));
    ASSERT_TRUE(QFileInfo::exists(oldPath));

    // 65,537 is 65,536 + 1, and text of that size still goes to a file.
    const QString bigger(65537, u'c');
    store.updateText(id, bigger, at(200));
    // No other item holds the old text, so its file goes with the edit.
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    const QString newDigest = ContentHasher::hash(bigger.toUtf8());
    EXPECT_TRUE(QFileInfo::exists(*ClipStoreTesting::blobs(store).path(newDigest)));
    EXPECT_EQ(store.plainText(id), bigger);
    EXPECT_EQ(store.item(id)->byteSize, 65537);

    store.updateText(id, QStringLiteral("small"), at(300));
    EXPECT_FALSE(QFileInfo::exists(*ClipStoreTesting::blobs(store).path(newDigest)));
    // Neither of the two large texts leaves a row behind.
    EXPECT_EQ(count(store, QStringLiteral("SELECT COUNT(*) FROM blob")), 0);

    // An image edited into text loses its thumbnail and dimensions, and the thumbnail's file.
    const auto image =
        store.ingest(clip({{PasteboardTypes::png, imageBytes(30, 20, "PNG")}}, at(400)), false);
    ASSERT_TRUE(image);
    // The path has to be taken before the edit, because afterwards the item no longer has a
    // thumbnail hash to find it by.
    const QString thumbnailPath =
        *ClipStoreTesting::blobs(store).path(*store.item(image->itemID())->thumbnailHash);
    store.updateText(image->itemID(), QStringLiteral("now text"), at(500));
    const auto edited = store.item(image->itemID());
    EXPECT_EQ(edited->kind, ClipKind::text);
    EXPECT_EQ(edited->thumbnailHash, std::nullopt);
    EXPECT_EQ(edited->imageWidth, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(thumbnailPath));
    // The PNG is gone as well: plain text is the only representation left.
    EXPECT_EQ(store.representationTypes(image->itemID()), QStringList{PasteboardTypes::plainText});
}

// The image is added beside the file URL rather than in its place, and the item becomes an image.
// From then on it is no longer a file item, so a second call is refused.
TEST(ClipStoreTextItemsTest, AttachImageTurnsASingleFileItemIntoAnImageOnce)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QByteArray png = imageBytes(1000, 500, "PNG");
    const QUuid file = fileItem(store, QStringLiteral("/home/u/pic.png"), at(100));
    // Needed for the sum below: the new size is that of the file URL plus that of the PNG.
    const qint64 sizeBefore = store.item(file)->byteSize;

    EXPECT_TRUE(store.attachImage(png, PasteboardTypes::png, file, at(200)));
    const auto item = store.item(file);
    EXPECT_EQ(item->kind, ClipKind::image);
    EXPECT_EQ(item->byteSize, sizeBefore + png.size());
    EXPECT_EQ(item->imageWidth, 1000);
    EXPECT_EQ(item->imageHeight, 500);
    // No other item holds this image, so the item takes the image's hash.
    EXPECT_EQ(item->contentHash, ContentHasher::hash(ClipKind::image, png));
    ASSERT_TRUE(item->thumbnailHash);
    EXPECT_TRUE(QFileInfo::exists(*ClipStoreTesting::blobs(store).path(*item->thumbnailHash)));
    EXPECT_EQ(store.representationTypes(file), (QStringList{PasteboardTypes::fileURL, PasteboardTypes::png}));
    // One row for storing the item and one for the image; making the thumbnail adds none of its
    // own.
    EXPECT_EQ(itemChanges(store, file), 2);

    EXPECT_FALSE(store.attachImage(png, PasteboardTypes::png, file, at(300)));
    EXPECT_EQ(itemChanges(store, file), 2);
}

TEST(ClipStoreTextItemsTest, AttachImageRefusesWhatItCannotTake)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QByteArray png = imageBytes(20, 20, "PNG");
    const QUuid text = insertText(*store, QStringLiteral("not a file"), at(100));
    const QUuid deleted = fileItem(*store, QStringLiteral("/tmp/a.png"), at(110));
    store->deleteItems({deleted}, at(120));
    const QUuid file = fileItem(*store, QStringLiteral("/tmp/b.png"), at(130));
    // Two file URLs in one clip make one item, and an image could stand for only one of them.
    const QUuid twoFiles = store
                               ->ingest(clip({{PasteboardTypes::fileURL, "file:///tmp/c.png"},
                                              {PasteboardTypes::fileURL, "file:///tmp/d.png"}},
                                             at(140)),
                                        false)
                               ->itemID();

    // Refused in turn: a text item, a deleted item, an unknown id, an item of two files, bytes
    // that are no image, and a payload one byte over 30 MiB (30 × 1,048,576 = 31,457,280).
    EXPECT_FALSE(store->attachImage(png, PasteboardTypes::png, text, at(200)));
    EXPECT_FALSE(store->attachImage(png, PasteboardTypes::png, deleted, at(200)));
    EXPECT_FALSE(store->attachImage(png, PasteboardTypes::png, QUuid::createUuid(), at(200)));
    EXPECT_FALSE(store->attachImage(png, PasteboardTypes::png, twoFiles, at(200)));
    EXPECT_FALSE(store->attachImage("no image", PasteboardTypes::png, file, at(200)));
    EXPECT_FALSE(store->attachImage(QByteArray(31457281, 'x'), PasteboardTypes::png, file, at(200)));
    EXPECT_EQ(store->item(file)->kind, ClipKind::file);
    EXPECT_EQ(store->item(text)->kind, ClipKind::text);
}

// The image's hash already belongs to the copied picture, so the file item keeps the hash of its
// file when it takes the image. With neither hash, a later copy of the file would not find it.
TEST(ClipStoreTextItemsTest, AFileItemShowingAnImageAlreadyInTheHistoryStillAnswersToItsFile)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QByteArray png = imageBytes(20, 20, "PNG");
    const auto copied = store->ingest(clip({{PasteboardTypes::png, png}}, at(100)), false);
    ASSERT_TRUE(copied);
    const QUuid file = fileItem(*store, QStringLiteral("/tmp/b.png"), at(200));
    // Read before the image is attached, to show that attaching leaves it alone.
    const QString fileHash = store->item(file)->contentHash;

    ASSERT_TRUE(store->attachImage(png, PasteboardTypes::png, file, at(300)));
    EXPECT_EQ(store->item(file)->contentHash, fileHash);
    // Copying the same file again brings that item to the front instead of storing it twice.
    const auto again = store->ingest(
        clip({{PasteboardTypes::fileURL, QUrl::fromLocalFile(QStringLiteral("/tmp/b.png")).toEncoded()}},
             at(400)),
        false);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, ClipStore::IngestResult::updated(file));
    EXPECT_EQ(store->item(file)->useCount, 2);
    // The picture and the file item; a third would mean the file had been stored again.
    EXPECT_EQ(store->statistics().itemCount, 2);
}

// A file item takes one thumbnail, and the first stays.
TEST(ClipStoreTextItemsTest, SetThumbnailOncePerFileItem)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QUuid file = fileItem(store, QStringLiteral("/home/u/doc.pdf"), at(100));
    const QUuid text = insertText(store, QStringLiteral("text"), at(100));
    const QByteArray thumbnail = imageBytes(16, 16, "PNG");

    EXPECT_FALSE(store.setThumbnail(thumbnail, text, at(150)));
    EXPECT_TRUE(store.setThumbnail(thumbnail, file, at(200)));
    // A thumbnail is known by the hash of its bytes alone, and blobData finds it by the same hash.
    EXPECT_EQ(store.item(file)->thumbnailHash, ContentHasher::hash(thumbnail));
    EXPECT_EQ(store.item(file)->modifiedAt, at(200));
    EXPECT_EQ(store.blobData(ContentHasher::hash(thumbnail)), thumbnail);

    // A different image, so a replacement would show in the hash; the time staying at 200 shows
    // that the refused call did not touch the item.
    EXPECT_FALSE(store.setThumbnail(imageBytes(8, 8, "PNG"), file, at(300)));
    EXPECT_EQ(store.item(file)->thumbnailHash, ContentHasher::hash(thumbnail));
    EXPECT_EQ(store.item(file)->modifiedAt, at(200));
    // One row for storing the file and one for the first thumbnail.
    EXPECT_EQ(itemChanges(store, file), 2);
}
