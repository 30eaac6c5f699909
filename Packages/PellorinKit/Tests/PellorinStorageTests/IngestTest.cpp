/*
 * Feeds captured clips to ClipStore::ingest and checks what the store then holds, read back
 * through its own getters, through plain SQL and by listing the payload folder. Both forms of
 * ingest are covered: one clip with a flag that limits recording to plain text, and a list of
 * queued clips that gives one result for each. A result is empty when nothing was worth storing,
 * and otherwise tells whether an item was inserted or an existing one updated. Tests that write
 * rows directly go through the store's own writer connection, to set up states that ingest itself
 * would not produce. Times come from at(), in seconds after the epoch, so each test controls which
 * item was used last.
 */
#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/FileError.h"
#include "PellorinStorage/SearchQuery.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"

#include "StoreTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace Pellorin;
using namespace PellorinStorageTest;
using Kind = ClipStore::IngestResult::Kind;

namespace {

// The table name is put into the SQL text because SQLite binds values only, not identifiers. Pass
// literal names from the tests, as here.
qint64 rows(ClipStore& store, const char* table)
{
    return count(store, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
}

// Counts cannot be negative, so a sum of 0 shows that each of the five listed tables is empty. A
// table missing from the list would go unnoticed, so a new table that ingest writes to belongs in
// it.
qint64 allRows(ClipStore& store)
{
    qint64 total = 0;
    for (const char* table : {"clip_item", "clip_representation", "blob", "clip_fts", "change_log"})
        total += rows(store, table);
    return total;
}

} // namespace

TEST(IngestTest, ANewTextBecomesAnItemWithRepresentationsSearchRowAndChangeLog)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev-7"));
    // The padding, the tab and the Cyrillic letters each matter below: the preview must keep them
    // all, while the search row holds Ё as Е.
    const auto captured = clip({{PasteboardTypes::plainText, QStringLiteral("  Ёлка\ttree ").toUtf8()},
                                {PasteboardTypes::html, "<b>x</b>"}},
                               at(100, 5), QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    const auto result = store->ingest(captured, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, Kind::inserted);
    const auto item = store->item(result->itemID());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, ClipKind::richText);
    EXPECT_EQ(item->previewText, QStringLiteral("  Ёлка\ttree "));
    // Counted in characters, not bytes: 2 spaces, 4 letters, a tab, 4 letters and a space make 12,
    // where the UTF-8 form takes 16 bytes.
    EXPECT_EQ(item->textLength, 12);
    // The item is rich text, yet its hash is made as plain text from the plain flavor alone. That
    // lets a plain copy and a rich copy of the same words find each other.
    EXPECT_EQ(item->contentHash,
              ContentHasher::hash(ClipKind::text, QStringLiteral("  Ёлка\ttree ").toUtf8()));
    EXPECT_EQ(item->byteSize, captured.totalSize());
    EXPECT_EQ(item->sourceAppBundleID, QStringLiteral("org.example.editor"));
    EXPECT_EQ(item->sourceAppName, QStringLiteral("Editor"));
    EXPECT_EQ(item->createdAt, at(100, 5));
    EXPECT_EQ(item->modifiedAt, at(100, 5));
    EXPECT_EQ(item->lastUsedAt, at(100, 5));
    EXPECT_EQ(item->useCount, 1);
    EXPECT_EQ(item->deviceID, QStringLiteral("dev-7"));
    EXPECT_FALSE(item->title);
    EXPECT_FALSE(item->thumbnailHash);

    const auto reps = store->representations(item->id);
    ASSERT_EQ(reps.size(), 2);
    EXPECT_EQ(reps[1].type, PasteboardTypes::html);
    EXPECT_EQ(reps[1].sortIndex, 1);
    EXPECT_EQ(reps[0].data, captured.flavors[0].data);

    const qint64 searchRowID = count(*store, QStringLiteral("SELECT searchRowID FROM clip_item"));
    // Two spaces are added to each indexed column: the one trailing space of the text becomes
    // three, and the absent title becomes two spaces rather than NULL.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT body FROM clip_fts WHERE rowid = ?"), {searchRowID}),
              SqlValue(QStringLiteral("  Елка\ttree   "))); // padded for the index
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT title FROM clip_fts WHERE rowid = ?"), {searchRowID}),
              SqlValue(QStringLiteral("  ")));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT appName FROM clip_fts WHERE rowid = ?"), {searchRowID}),
              SqlValue(QStringLiteral("Editor  ")));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT itemID FROM clip_fts WHERE rowid = ?"), {searchRowID}),
              SqlValue(item->id));
    // The log row carries the time of the copy, not the time of the write: at(100, 5) is 100
    // seconds and 5 milliseconds after the epoch, hence 00:01:40.005 in UTC. The item's id is
    // logged in upper case without braces.
    EXPECT_EQ(
        scalar(*store,
               QStringLiteral(
                   "SELECT entity || ' ' || entityID || ' ' || op || ' ' || changedAt FROM change_log")),
        SqlValue(QStringLiteral("item %1 upsert 1970-01-01 00:01:40.005")
                     .arg(item->id.toString(QUuid::WithoutBraces).toUpper())));
}

TEST(IngestTest, CopyingTheSameTextAgainBumpsTheLiveItemEvenAsRichText)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid id = store
                         ->ingest(textClip(QStringLiteral("same words"), at(10), QStringLiteral("org.a"),
                                           QStringLiteral("A")),
                                  false)
                         ->itemID();
    const qint64 logRows = rows(*store, "change_log");
    // Taken before the second copy. That copy has the same text and names no source, so the search
    // row must come out identical.
    const auto fts = scalar(*store, QStringLiteral("SELECT body || appName FROM clip_fts"));

    const auto again = store->ingest(
        clip({{PasteboardTypes::rtf, "{\\rtf1 same words}"}, {PasteboardTypes::plainText, "same words"}},
             at(20)),
        false);
    EXPECT_EQ(again, ClipStore::IngestResult::updated(id));
    auto item = *store->item(id);
    EXPECT_EQ(item.lastUsedAt, at(20));
    EXPECT_EQ(item.useCount, 2);
    // Being copied again moves lastUsedAt and useCount but is not an edit, so modifiedAt keeps the
    // time of the first copy.
    EXPECT_EQ(item.modifiedAt, at(10));
    // The item holds what was copied last: the rich text's formats, as rich text.
    EXPECT_EQ(item.kind, ClipKind::richText);
    EXPECT_EQ(store->representations(id).size(), 2);
    EXPECT_EQ(item.sourceAppName, QStringLiteral("A")); // a clip without bundle identifier keeps the source
    EXPECT_EQ(rows(*store, "clip_item"), 1);
    EXPECT_EQ(rows(*store, "change_log"), logRows + 1);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT body || appName FROM clip_fts")), fts);

    struct SourceCase {
        std::optional<QString> bundleID, name;
        std::optional<QString> expectedBundleID, expectedName;
    };
    // The bundle identifier decides. A copy that has one replaces both source fields, so org.c
    // without a name also clears the name B; a copy with only a name changes neither. The order
    // matters, since the third case expects what the second left behind.
    const std::vector<SourceCase> cases{
        {QStringLiteral("org.b"), QStringLiteral("B"), QStringLiteral("org.b"), QStringLiteral("B")},
        {QStringLiteral("org.c"), std::nullopt, QStringLiteral("org.c"), std::nullopt},
        {std::nullopt, QStringLiteral("D"), QStringLiteral("org.c"), std::nullopt},
    };
    // Starts after the rich copy at 20 and goes up by one for each case, so every copy is newer
    // than the one before.
    int n = 30;
    for (const SourceCase& c : cases) {
        store->ingest(textClip(QStringLiteral("same words"), at(n++), c.bundleID, c.name), false);
        item = *store->item(id);
        EXPECT_EQ(item.sourceAppBundleID, c.expectedBundleID);
        EXPECT_EQ(item.sourceAppName, c.expectedName);
        // Searched by the name its card shows, and the index still agrees with the items.
        EXPECT_EQ(store->items(ClipQuery(QStringLiteral("b"), {}, 5)).size(), c.expectedName == u"B" ? 1 : 0);
        // SQLite's full-text tables read an insert into the column named after the table as a
        // command. This one makes the index check itself and adds no row; a mismatch comes back as
        // an error.
        ClipStoreTesting::writer(*store).write([](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts) VALUES ('integrity-check')"));
        });
    }
    // One for the first copy, one for the rich text and three for the cases.
    EXPECT_EQ(item.useCount, 5);
}

TEST(IngestTest, TheMostRecentlyUsedOfSeveralEqualItemsIsBumpedAndTombstonesAreNever)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QUuid older = insertText(*store, QStringLiteral("twin"), at(10));
    const QString hash = store->item(older)->contentHash;
    const QUuid newer = QUuid::createUuid();
    // Written by SQL because ingest would bump the existing item instead of making a second one
    // with the same hash. This row is created at 5 but last used at 50, so it can win only by its
    // last use, not by its creation time.
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        db.execute(
            QStringLiteral(
                "INSERT INTO clip_item (id, kind, previewText, contentHash, byteSize, createdAt, modifiedAt, "
                "lastUsedAt, deviceID) VALUES (?, 'text', 'twin', ?, 4, ?, ?, ?, 'dev')"),
            {newer, hash, at(5), at(5), at(50)});
    });
    EXPECT_EQ(store->ingest(textClip(QStringLiteral("twin"), at(60)), false),
              ClipStore::IngestResult::updated(newer));

    // With no WHERE clause both twins become tombstones, and their hashes stay in place. The next
    // copy therefore still matches two rows by hash, and only deletedAt rules them out.
    ClipStoreTesting::writer(*store).write(
        [&](Connection& db) { db.execute(QStringLiteral("UPDATE clip_item SET deletedAt = ?"), {at(70)}); });
    const auto fresh = store->ingest(textClip(QStringLiteral("twin"), at(80)), false);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->kind, Kind::inserted);
    EXPECT_NE(fresh->itemID(), older);
    EXPECT_NE(fresh->itemID(), newer);
}

// The content-hash index keeps the first digits of each hash only. An item whose hash begins like the
// content's, however recently used, holds another content: a copy and a burst bump the item that holds
// it, a large copy in a burst writes its own payload file, and an edit takes the content's hash.
TEST(IngestTest, AnItemWhoseHashOnlyBeginsLikeTheContentsHoldsAnotherContent)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const auto hashOf = [](const QString& text) {
        return ContentHasher::hash(ClipKind::text, text.toUtf8());
    };
    // Adds a row whose hash shares its first 16 digits with that of the text and differs from the
    // 17th on.
    const auto addAlike = [&](const QString& text, const QDateTime& lastUsed) {
        const QString hash = hashOf(text);
        // The filler is chosen to differ at the 17th digit: if that digit is 0 the rest is filled
        // with 1, otherwise with 0. With 16 digits kept and 48 filled in, the length stays at 64.
        const QString alike = hash.left(16) + QString(48, hash[16] == u'0' ? u'1' : u'0');
        ClipStoreTesting::writer(*store).write([&](Connection& db) {
            db.execute(
                QStringLiteral("INSERT INTO clip_item (id, kind, previewText, contentHash, byteSize, "
                               "createdAt, modifiedAt, lastUsedAt, deviceID) VALUES (?, 'text', 'alike', "
                               "?, 5, ?, ?, ?, 'dev')"),
                {QUuid::createUuid(), alike, lastUsed, lastUsed, lastUsed});
        });
    };

    const QUuid twin = insertText(*store, QStringLiteral("twin"), at(10));
    // Last used at 50 against 10 for the real twin, so a lookup that compared only the first
    // digits and took the latest use would pick this row.
    addAlike(QStringLiteral("twin"), at(50));
    EXPECT_EQ(store->ingest(textClip(QStringLiteral("twin"), at(60)), false),
              ClipStore::IngestResult::updated(twin));
    // The same question put to the list form of ingest, which must settle it the same way as the
    // single form.
    const auto burst =
        store->ingest(QList<ClipStore::QueuedClip>{{textClip(QStringLiteral("twin"), at(70))}});
    ASSERT_EQ(burst.size(), 1);
    EXPECT_EQ(burst[0].result, ClipStore::IngestResult::updated(twin));

    // Ten characters over the inline limit, so the payload has to go to a file instead of the row.
    const QString large(ClipStoreTesting::inlineLimit + 10, u'L');
    addAlike(large, at(80));
    const auto big = store->ingest(QList<ClipStore::QueuedClip>{{textClip(large, at(90))}});
    ASSERT_EQ(big.size(), 1);
    ASSERT_TRUE(big[0].result);
    EXPECT_EQ(big[0].result->kind, Kind::inserted);
    // Reading the text back shows that the payload was really written, and not taken as already
    // present because of the similar hash.
    EXPECT_EQ(store->plainText(big[0].result->itemID()), large);

    const QUuid edited = insertText(*store, QStringLiteral("draft"), at(100));
    addAlike(QStringLiteral("solo"), at(110));
    // The edit computes a new hash while a row with the same first digits exists; the full hash
    // must be stored all the same.
    store->updateText(edited, QStringLiteral("solo"), at(120));
    EXPECT_EQ(store->item(edited)->contentHash, hashOf(QStringLiteral("solo")));
}

TEST(IngestTest, ClipsWorthNothingWriteNothing)
{
    CapturedLog log;
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    // Each clip is refused for a reason of its own: no flavors, empty text, only white space, a
    // marker beside empty text, a PDF alone, a URL of another scheme under the file type, and
    // formatted text without a plain flavor.
    const std::vector<CapturedClip> clips{
        clip({}, at(1)),
        textClip(QString(), at(1)),
        textClip(QStringLiteral(" \n\t "), at(1)),
        clip({{PasteboardTypes::ownMarker, "x"}, {PasteboardTypes::plainText, ""}}, at(1)),
        clip({{PasteboardTypes::pdf, "%PDF-1.4"}}, at(1)),
        clip({{PasteboardTypes::fileURL, "javascript:alert(1)"}}, at(1)),
        clip({{PasteboardTypes::html, "<b>only html</b>"}, {PasteboardTypes::rtf, "{\\rtf1 x}"}}, at(1)),
    };
    for (const CapturedClip& c : clips)
        EXPECT_FALSE(store->ingest(c, false));
    // The flag set to true records plain text only, so a picture that would otherwise be stored
    // gives no result.
    EXPECT_FALSE(store->ingest(clip({{PasteboardTypes::png, imageBytes(4, 4, "PNG")}}, at(1)), true));
    EXPECT_EQ(allRows(*store), 0);
    // Refused clips must not even create the payload folder.
    EXPECT_FALSE(QFileInfo::exists(ClipStoreTesting::blobs(*store).directory));
    // A copy offered only as HTML (and RTF) is not dropped silently: the log names its types, not what
    // it held.
    const QStringList lines = log.messages().filter(QStringLiteral("not stored"));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "A copy offered as public.html, public.rtf holds no text, file or image to keep; not stored")))
        << lines.join(u'\n').toStdString();
    // Searches the whole log, not just the lines about refused copies, so the copied words may not
    // turn up in any message.
    EXPECT_TRUE(log.messages().filter(QStringLiteral("only html")).isEmpty());
}

TEST(IngestTest, LargePayloadsGoToSharedFilesAtTheInlineLimit)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    // The limit itself still counts as inline: 65536 bytes stay in the row and 65537 go to a file.
    // The two texts sit on either side of that step.
    const QByteArray inlineText(ClipStoreTesting::inlineLimit, 'a');
    const QByteArray fileText(ClipStoreTesting::inlineLimit + 1, 'b');
    const QUuid small = store.ingest(textClip(QString::fromLatin1(inlineText), at(1)), false)->itemID();
    EXPECT_EQ(
        count(store,
              QStringLiteral(
                  "SELECT COUNT(*) FROM clip_representation WHERE itemID = ? AND inlineData IS NOT NULL"),
              {small}),
        1);
    EXPECT_EQ(rows(store, "blob"), 0);

    // Two flavors with the same bytes must share one payload, since files are named by the hash of
    // their content: two representation rows, one blob row, one file.
    const auto twice =
        clip({{PasteboardTypes::plainText, fileText}, {QStringLiteral("public.utf16-plain-text"), fileText}},
             at(2));
    const QUuid large = store.ingest(twice, false)->itemID();
    const QString digest = ContentHasher::hash(fileText);
    EXPECT_EQ(count(store,
                    QStringLiteral("SELECT COUNT(*) FROM clip_representation WHERE itemID = ? AND blobHash = "
                                   "? AND inlineData IS NULL"),
                    {large, digest}),
              2);
    EXPECT_EQ(scalar(store, QStringLiteral("SELECT hash || ' ' || byteSize FROM blob")),
              SqlValue(digest + QStringLiteral(" 65537")));
    EXPECT_EQ(fileContent(*ClipStoreTesting::blobs(store).path(digest)), fileText);
    EXPECT_EQ(store.representations(large).at(1).data, fileText);
    // The statistics count what the items hold, not what the disk does. The shared file counts
    // once for each representation, so the total is 65536 + 131074 = 196610 bytes.
    EXPECT_EQ(store.statistics(), (ClipStore::Statistics{2, 65536 + 2 * 65537}));
}

TEST(IngestTest, ImagesGetAThumbnailFileAndTheirSizeUndecodableOnesNone)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QByteArray png = imageBytes(1440, 900, "PNG");
    const auto item = store.item(store.ingest(clip({{PasteboardTypes::png, png}}, at(1)), false)->itemID());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, ClipKind::image);
    EXPECT_EQ(item->imageWidth, 1440);
    EXPECT_EQ(item->imageHeight, 900);
    ASSERT_TRUE(item->thumbnailHash);
    const auto thumbnail = store.blobData(*item->thumbnailHash);
    ASSERT_TRUE(thumbnail);
    // Both sides are halved, so the proportions of the picture are kept.
    EXPECT_EQ(QImage::fromData(*thumbnail).size(), QSize(720, 450));
    EXPECT_EQ(item->byteSize, png.size()); // the thumbnail is not counted
    // The thumbnail is recorded as a payload of its own, under its own hash, like any other file
    // in the folder.
    EXPECT_EQ(
        count(store, QStringLiteral("SELECT COUNT(*) FROM blob WHERE hash = ?"), {*item->thumbnailHash}), 1);

    // The type the bytes were offered as makes this an image item; decoding is needed only for the
    // size and the thumbnail. A picture that cannot be decoded is therefore kept without either.
    const auto broken = store.item(
        store.ingest(clip({{PasteboardTypes::png, QByteArray("\x89PNG not really", 15)}}, at(2)), false)
            ->itemID());
    EXPECT_EQ(broken->kind, ClipKind::image);
    EXPECT_FALSE(broken->thumbnailHash);
    EXPECT_FALSE(broken->imageWidth);
    EXPECT_FALSE(broken->imageHeight);
}

// Pictures some programs offer in no other format are image items, kept as they came, with a thumbnail
// where Qt decodes the format (HEIC: none in Debian's Qt).
TEST(IngestTest, PicturesOfferedOnlyAsGifWebPBmpOrHeicAreImageItems)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    // Qt writes no GIF: a 1 x 1 one by hand.
    const QByteArray gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
        43);
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The literal is split after \x18 because the f that follows is a hex digit and would be read
    // as part of the escape.
    const QByteArray heic("\x00\x00\x00\x18"
                          "ftypheic\x00\x00\x00\x00mif1heic",
                          24);
    const struct {
        const char* name;
        QString type;
        QByteArray bytes;
        bool thumbnail;
    } cases[] = {
        {"gif", QStringLiteral("com.compuserve.gif"), gif, true},
        {"webp", QStringLiteral("org.webmproject.webp"), imageBytes(64, 48, "WEBP"), true},
        {"bmp", QStringLiteral("com.microsoft.bmp"), imageBytes(64, 48, "BMP"), true},
        {"heic", PasteboardTypes::heic, heic, false},
    };
    int minute = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the test itself: an empty array would mean that the sample picture could not be
        // made, and the checks below would then blame the store.
        ASSERT_FALSE(c.bytes.isEmpty());
        const auto result = store.ingest(clip({{c.type, c.bytes}}, at(++minute)), false);
        ASSERT_TRUE(result);
        const auto item = store.item(result->itemID());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->kind, ClipKind::image);
        // The thumbnail depends on whether the format can be decoded; the item's kind and its
        // bytes do not.
        EXPECT_EQ(bool(item->thumbnailHash), c.thumbnail);
        const auto kept = store.representation(item->id, {c.type});
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->data, c.bytes);
    }
}

TEST(IngestTest, ARecopiedTiffIsRecognisedOnlyWhenItIsCertainlyTheSameImage)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    const QByteArray tiff = imageBytes(8, 8, "TIFF");
    const auto first = store->ingest(clip({{PasteboardTypes::tiff, tiff}}, at(1)), false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, Kind::inserted);
    // The TIFF is stored as PNG, so the bytes that arrive in a second copy are not the bytes the
    // item holds. The cache links the one to the other.
    EXPECT_EQ(store->representationTypes(first->itemID()), QStringList{PasteboardTypes::png});
    EXPECT_EQ(ClipStoreTesting::tiffHashCache(*store).count(), 1);
    // The second copy finds its item through the cache entry left by the first.
    EXPECT_EQ(store->ingest(clip({{PasteboardTypes::tiff, tiff}}, at(2)), false),
              ClipStore::IngestResult::updated(first->itemID()));

    // The same TIFF bytes beside a caption are other content: a text item, not the image.
    const auto captioned = store->ingest(
        clip({{PasteboardTypes::tiff, tiff}, {PasteboardTypes::plainText, "caption"}}, at(3)), false);
    ASSERT_TRUE(captioned);
    EXPECT_EQ(captioned->kind, Kind::inserted);
    EXPECT_EQ(store->item(captioned->itemID())->kind, ClipKind::text);

    // Where only plain text is recorded, an image is nothing to record, cached or not.
    EXPECT_FALSE(store->ingest(clip({{PasteboardTypes::tiff, tiff}}, at(4)), true));
    // Only the copies at 1 and 2 count. Neither the captioned copy nor the refused one may bump
    // the image.
    EXPECT_EQ(store->item(first->itemID())->useCount, 2);

    // Once the image is deleted, the same copy is stored anew.
    ClipStoreTesting::writer(*store).write([&](Connection& db) {
        // The cache entry outlives the item it led to, so a hit alone proves nothing: a live item
        // must still be found before the copy counts as known.
        db.execute(QStringLiteral("UPDATE clip_item SET deletedAt = ?, contentHash = '' WHERE id = ?"),
                   {at(5), first->itemID()});
    });
    const auto again = store->ingest(clip({{PasteboardTypes::tiff, tiff}}, at(6)), false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, Kind::inserted);
    // After being stored anew, the same bytes must be recognised again and lead to the new item,
    // not the deleted one.
    EXPECT_EQ(store->ingest(clip({{PasteboardTypes::tiff, tiff}}, at(7)), false),
              ClipStore::IngestResult::updated(again->itemID()));

    // A PNG beside the TIFF skips the shortcut and adds no entry.
    const int entries = ClipStoreTesting::tiffHashCache(*store).count();
    // The TIFF is filled with another colour than the PNG, so taking one to stand for the other
    // would be wrong.
    store->ingest(clip({{PasteboardTypes::png, imageBytes(3, 3, "PNG")},
                        {PasteboardTypes::tiff, imageBytes(3, 3, "TIFF", 0xff00ff00)}},
                       at(8)),
                  false);
    EXPECT_EQ(ClipStoreTesting::tiffHashCache(*store).count(), entries);
}

TEST(IngestTest, AFailedPayloadWriteIsAnErrorAndRecordsNothing)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    // With a regular file at this path the folder cannot be created, so every payload write fails,
    // whatever rights the test runs with.
    QFile blocker(ClipStoreTesting::blobs(store).directory); // a file where the payload folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(store.ingest(textClip(QString(ClipStoreTesting::inlineLimit + 10, u'x'), at(1)), false),
                 FileError);
    // A picture of 16 x 16 pixels is far below the inline limit; it is the thumbnail that needs a
    // file here. Its failure counts as a failure of the whole copy.
    EXPECT_THROW(store.ingest(clip({{PasteboardTypes::png, imageBytes(16, 16, "PNG")}}, at(1)), false),
                 FileError);
    EXPECT_EQ(allRows(store), 0);
    // Text below the limit never touches the folder, so the store goes on working for small
    // copies.
    EXPECT_TRUE(store.ingest(textClip(QStringLiteral("small text needs no file"), at(2)), false));
}

namespace {

// Every payload file under the folder, by name.
QStringList payloadFiles(const ClipStore& store)
{
    QStringList names;
    // Goes into subfolders and lists hidden files too, so a leftover under a dotted name would
    // also show up. The iterator promises no order, so whole lists can be compared only while at
    // most one file is expected, as in these tests.
    QDirIterator it(ClipStoreTesting::blobs(store).directory, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QFileInfo(it.next()).fileName());
    return names;
}

// A disk that fills up, made by limiting the size of files this process may write.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process when a write passes the limit. It is ignored before the
    // limit is set, so that the write fails with an error the store can report.
    explicit FileSizeLimit(rlim_t bytes)
        : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        struct rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit stays, because without it the destructor
        // could not raise the soft one again without privileges. The limit holds for the whole
        // process, so keep the object's scope small.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes first, and only then does the signal get
    // its old handler back.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    struct rlimit m_saved {};
    void (*m_oldHandler)(int);
};

} // namespace

// A copy that fails takes back the payload files it wrote: they hold copied content that nothing
// records. Files that other items use stay.
TEST(IngestTest, AFailedCopyLeavesNoPayloadFilesBehind)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QByteArray shared = QByteArray(ClipStoreTesting::inlineLimit + 1, 's');
    const auto kept = store.ingest(clip({{PasteboardTypes::plainText, shared}}, at(1)), false);
    ASSERT_TRUE(kept);
    // The one file of the kept item. Every failed copy below must leave exactly this list.
    const QStringList before = payloadFiles(store);
    ASSERT_EQ(before.size(), 1);

    // The disk fills up between two payload files of one copy.
    const CapturedClip twoLarge = clip({{PasteboardTypes::plainText, QByteArray(200'000, 't')},
                                        {PasteboardTypes::html, QByteArray(3'000'000, 'h')}},
                                       at(2));
    {
        // The limit lies between the two payloads: the 200,000 bytes of text are written, the
        // 3,000,000 bytes of HTML are not. The first file must then be taken back.
        FileSizeLimit full(1'000'000);
        EXPECT_THROW(store.ingest(twoLarge, false), FileError);
    }
    EXPECT_EQ(payloadFiles(store), before);

    // The database refuses the write after the files were written.
    ClipStoreTesting::writer(store).write([](Connection& db) {
        // A temporary trigger exists only on the connection that created it, so it must be made on
        // the writer that ingest uses. FAIL reports an error but leaves the transaction open, so
        // rolling back is up to the store.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON clip_item "
                                  "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END"));
    });
    // Its HTML has the same bytes as the kept item's payload. Taking back the files of this copy
    // must remove the thumbnail but spare the shared file.
    const CapturedClip image =
        clip({{PasteboardTypes::png, imageBytes(300, 200, "PNG")}, {PasteboardTypes::html, shared}}, at(3));
    EXPECT_THROW(store.ingest(twoLarge, false), DatabaseError);
    EXPECT_THROW(store.ingest(image, false), DatabaseError);
    EXPECT_EQ(payloadFiles(store), before);
    EXPECT_EQ(store.plainText(kept->itemID()), QString::fromLatin1(shared));

    ClipStoreTesting::writer(store).write(
        [](Connection& db) { db.execute(QStringLiteral("DROP TRIGGER temp.refuse")); });
    // The clip that failed twice now goes in whole, so the failures left nothing behind that
    // stands in its way.
    const auto stored = store.ingest(twoLarge, false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(store.representations(stored->itemID()).size(), 2);
}

// The same line copied in one editor and then in another is one item that holds the second copy: its
// formats under its program's name, never the first program's formats under the second one's name. The
// first copy's payload files go with its formats; copying exactly the same again changes nothing.
TEST(IngestTest, ADuplicateTakesTheNewCopysFormatsAndSource)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QString vimText = QStringLiteral("_VIM_TEXT");
    // Each of the two copies has exactly one flavor above the inline limit. Whichever one the item
    // holds, the folder must contain a single file.
    const QByteArray vimPayload(ClipStoreTesting::inlineLimit + 10, 'v');
    const QByteArray html = "<p>same line</p>" + QByteArray(ClipStoreTesting::inlineLimit, ' ');
    const CapturedClip fromVim = clip({{PasteboardTypes::plainText, "same line"}, {vimText, vimPayload}},
                                      at(1), QStringLiteral("gvim"), QStringLiteral("GVim"));
    const CapturedClip fromGeany =
        clip({{PasteboardTypes::plainText, "same line"}, {PasteboardTypes::html, html}}, at(2),
             QStringLiteral("org.geany.geany"), QStringLiteral("Geany"));
    const QUuid id = store.ingest(fromVim, false)->itemID();
    const QStringList vimFiles = payloadFiles(store);
    ASSERT_EQ(vimFiles.size(), 1);

    // Lists types and bytes in the order the store returns them, so the comparison below also
    // covers the order of the formats.
    const auto formatsOf = [&] {
        QList<std::pair<QString, QByteArray>> formats;
        for (const auto& representation : store.representations(id))
            formats.append({representation.type, representation.data});
        return formats;
    };
    // Compares the item with one copy as a whole: formats, source, size and files. A failed ASSERT
    // inside leaves only this lambda, and the test goes on after the call.
    const auto expectHolds = [&](const CapturedClip& copy, const char* name) {
        const auto item = store.item(id);
        ASSERT_TRUE(item);
        QList<std::pair<QString, QByteArray>> expected;
        for (const auto& flavor : copy.flavors)
            expected.append({flavor.type, flavor.data});
        EXPECT_EQ(formatsOf(), expected) << name;
        EXPECT_EQ(item->sourceAppBundleID, copy.sourceAppBundleID) << name;
        EXPECT_EQ(item->sourceAppName, copy.sourceAppName) << name;
        EXPECT_EQ(item->byteSize, copy.totalSize()) << name;
        EXPECT_EQ(payloadFiles(store).size(), 1) << name; // the earlier copy's file is gone
    };

    // One at a time, and in a burst of copies.
    EXPECT_EQ(store.ingest(fromGeany, false), ClipStore::IngestResult::updated(id));
    expectHolds(fromGeany, "one at a time");
    // The count of one would also hold if the old file had stayed and the new one were missing, so
    // the name is checked as well.
    EXPECT_FALSE(payloadFiles(store).contains(vimFiles.first()));
    // Goes back to the first copy, whose payload file was removed a moment ago and has to be
    // written again.
    const QList<ClipStore::QueuedResult> burst = store.ingest(QList<ClipStore::QueuedClip>{{fromVim, false}});
    ASSERT_EQ(burst.size(), 1);
    ASSERT_TRUE(burst.first().result);
    EXPECT_EQ(*burst.first().result, ClipStore::IngestResult::updated(id));
    expectHolds(fromVim, "in a burst");

    const qint64 logRows = rows(store, "change_log");
    EXPECT_EQ(store.ingest(fromVim, false), ClipStore::IngestResult::updated(id));
    expectHolds(fromVim, "the same copy again");
    // The extra use is counted but adds no row to the change log. Only a copy that alters what the
    // item holds is logged.
    EXPECT_EQ(rows(store, "change_log"), logRows);
    // Two copies one at a time, one in a burst and the exact repeat.
    EXPECT_EQ(store.item(id)->useCount, 4);
    EXPECT_EQ(rows(store, "clip_item"), 1);
    ClipStoreTesting::writer(store).write([](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts) VALUES ('integrity-check')"));
    });
}

TEST(IngestTest, CopyingAgainWritesBackAPayloadFileThatWentMissing)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QString text(ClipStoreTesting::inlineLimit + 500, u'm');
    const QUuid id = insertText(store, text, at(1));
    // The file's place follows from the hash of its content, so the test can find it without
    // asking the database.
    const QString path = *ClipStoreTesting::blobs(store).path(ContentHasher::hash(text.toUtf8()));
    ASSERT_TRUE(QFile::remove(path));
    // The row is still there, but a lost payload reads as no text rather than as an error or an
    // empty string.
    EXPECT_EQ(store.plainText(id), std::nullopt);

    // The item is found by the hash in its row, which the missing file does not affect. Treating
    // the copy as a mere bump would leave the item unreadable for good, so the payload has to be
    // checked too.
    EXPECT_EQ(store.ingest(textClip(text, at(2)), false), ClipStore::IngestResult::updated(id));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(store.plainText(id), text);
}

TEST(IngestTest, OddInputIsStoredOrRefusedNeverFatal)
{
    DiskStore disk;
    ClipStore& store = *disk.store;

    // Split after \xfe because c and d are hex digits and would be read as part of the escape.
    const QByteArray invalidUtf8("ab\xff\xfe"
                                 "cd",
                                 6);
    const QUuid broken =
        store.ingest(clip({{PasteboardTypes::plainText, invalidUtf8}}, at(1)), false)->itemID();
    // Each of the two invalid bytes becomes one replacement character. This concerns the preview
    // only.
    EXPECT_EQ(store.item(broken)->previewText, QStringLiteral("ab\uFFFD\uFFFDcd"));
    EXPECT_EQ(store.representations(broken).first().data, invalidUtf8); // the bytes stay as copied

    // The explicit length keeps what follows the zero byte: 6 + 1 + 5 = 12 bytes, where a plain C
    // string would end after 6.
    const QByteArray withNul("before\0after", 12);
    const QUuid nul = store.ingest(clip({{PasteboardTypes::plainText, withNul}}, at(2)), false)->itemID();
    EXPECT_EQ(store.representations(nul).first().data, withNul);
    EXPECT_EQ(store.plainText(nul)->size(), 12);

    // Duplicate and unknown flavors are kept as they came.
    const QUuid dup = store
                          .ingest(clip({{PasteboardTypes::plainText, "one"},
                                        {PasteboardTypes::plainText, "two"},
                                        {QStringLiteral("x-made-up/type"), "?"}},
                                       at(3)),
                                  false)
                          ->itemID();
    EXPECT_EQ(store.representationTypes(dup),
              (QStringList{PasteboardTypes::plainText, PasteboardTypes::plainText,
                           QStringLiteral("x-made-up/type")}));

    // Thousands of file URLs, one flavor each.
    QList<CapturedClip::Flavor> files;
    for (int i = 0; i < 3000; ++i)
        files.append({PasteboardTypes::fileURL, QStringLiteral("file:///home/u/f%1.txt").arg(i).toUtf8(), i});
    const QUuid many = store.ingest(CapturedClip(files, at(4)), false)->itemID();
    EXPECT_EQ(store.item(many)->kind, ClipKind::file);
    // For a file item the length is the number of files, not the characters of their URLs.
    EXPECT_EQ(store.item(many)->textLength, 3000);
    EXPECT_EQ(store.fileURLs(many).size(), 3000);

    // The largest flavor allowed is stored in a file; one byte more is dropped.
    const QByteArray biggest(31457280, 'z');
    const QUuid big = store.ingest(clip({{PasteboardTypes::plainText, biggest}}, at(5)), false)->itemID();
    EXPECT_EQ(store.plainText(big)->size(), biggest.size());
    // The flavor that is too large was the only one, so nothing is left to store and the result is
    // empty, without an exception.
    EXPECT_FALSE(store.ingest(clip({{PasteboardTypes::plainText, biggest + 'z'}}, at(6)), false));

    // Run last, so that it covers the database after all the odd input above. SQLite answers with
    // the single word ok when it finds no damage.
    EXPECT_EQ(std::get<QString>(scalar(store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
}
