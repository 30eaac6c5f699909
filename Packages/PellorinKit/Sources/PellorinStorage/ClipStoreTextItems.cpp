#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/ChangeLog.h"
#include "PellorinStorage/ContentHashLookup.h"
#include "PellorinStorage/Records.h"
#include "PellorinStorage/SearchIndex.h"
#include "PellorinStorage/SearchFolding.h"
#include "PellorinStorage/TimeOrderedUUID.h"
#include "PellorinCore/ClipClassifier.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinCore/ThumbnailMaker.h"

namespace Pellorin {

namespace {

// The largest image taken from a file for its preview: the normaliser's largest flavor.
constexpr qint64 maxAttachedImageBytes = 31457280;
// The longer side of a file item's thumbnail, in pixels.
constexpr int previewMaxPixelSize = 720;

CapturedClip typedClip(const QString& text, const QDateTime& at)
{
    CapturedClip clip;
    clip.flavors.append({PasteboardTypes::plainText, text.toUtf8(), 0});
    clip.capturedAt = at;
    return clip;
}

bool otherLiveItemHas(Connection& db, const QString& contentHash, const QUuid& itemID)
{
    const auto answer = db.fetchValue(
        QStringLiteral(
            "SELECT EXISTS(SELECT 1 FROM clip_item INDEXED BY clip_item_on_contentHash WHERE %1 AND "
            "id != ?2)")
            .arg(ContentHashLookup::liveItemsWithHash()),
        {contentHash, itemID});
    return answer && std::get<qint64>(answer->storage()) != 0;
}

// The hash of an edited item whose new content another live item already holds. Two live items never
// share a hash, and keeping the old one would make the item answer to content it no longer holds (a
// later copy of that content would bump it instead of being stored). No kind is named "edited", so this
// can match no copy's hash; the identifier keeps it unique.
QString editedItemHash(const QUuid& itemID)
{
    QByteArray seed("edited");
    seed.append('\0');
    seed.append(itemID.toRfc4122());
    return ContentHasher::hash(seed);
}

} // namespace

std::optional<QUuid> ClipStore::addText(const QString& text, const std::optional<QString>& title,
                                        const std::optional<QUuid>& pinboardID, const QDateTime& at)
{
    const auto result = ingest(typedClip(text, at), false);
    if (!result)
        return std::nullopt;
    const QUuid itemID = result->itemID();
    if (title && !title->trimmed().isEmpty()) {
        database()->write([&](Connection& db) {
            const auto record = ItemRecord::fetch(db, itemID);
            // A title the user gave an equal item earlier is kept.
            if (record && record->title && !record->title->isEmpty())
                return;
            renameItem(db, itemID, title, at);
        });
    }
    if (pinboardID)
        database()->write([&](Connection& db) { pin(db, itemID, *pinboardID, at); });
    return itemID;
}

void ClipStore::updateText(const QUuid& itemID, const QString& text, const QDateTime& at)
{
    const CapturedClip clip = typedClip(text, at);
    const auto analysis = ClipClassifier::analyse(clip);
    if (!analysis)
        return;
    const QByteArray bytes = clip.flavors.first().data;

    RepresentationRecord representation;
    representation.id = UUIDs::timeOrdered();
    representation.itemID = itemID;
    representation.type = PasteboardTypes::plainText;
    representation.byteSize = bytes.size();
    std::optional<BlobRecord> blob;
    if (bytes.size() <= inlineLimit) {
        representation.inlineData = bytes;
    } else {
        const QString digest = ContentHasher::hash(bytes);
        blobStore().write(bytes, digest);
        representation.blobHash = digest;
        blob = BlobRecord{digest, qint64(bytes.size()), at};
    }
    const QString body = SearchFolding::normalize(analysis->searchText);

    const QStringList orphans = database()->write([&](Connection& db) -> QStringList {
        auto record = ItemRecord::fetch(db, itemID);
        if (!record || record->deletedAt)
            return {};
        QSet<QString> candidates;
        db.forEachRow(
            QStringLiteral(
                "SELECT blobHash FROM clip_representation WHERE itemID = ? AND blobHash IS NOT NULL"),
            {itemID}, [&](const Row& row) { candidates.insert(row.text(0)); });
        if (record->thumbnailHash)
            candidates.insert(*record->thumbnailHash);
        const bool taken = otherLiveItemHas(db, analysis->contentHash, itemID);
        if (record->searchRowID)
            SearchIndex::remove(db, {*record->searchRowID});
        db.execute(QStringLiteral("DELETE FROM clip_representation WHERE itemID = ?"), {itemID});
        representation.insert(db);
        if (blob) {
            blob->insertIgnoringExisting(db);
            // Written before the transaction, but a removal of an equal payload may have taken the file
            // since. Writing it again here (nothing happens when it is there) means no record commits
            // without its file: removals check the records under the writer before they unlink.
            blobStore().write(bytes, blob->hash);
        }
        db.execute(
            QStringLiteral("UPDATE clip_item SET kind = ?, previewText = ?, textLength = ?, contentHash = ?, "
                           "byteSize = ?, modifiedAt = ?, thumbnailHash = NULL, imageWidth = NULL, "
                           "imageHeight = NULL, searchBody = NULL WHERE id = ?"),
            {ClipKinds::rawValue(analysis->kind), analysis->previewText, analysis->textLength,
             taken ? editedItemHash(itemID) : analysis->contentHash, qint64(bytes.size()), at, itemID});
        if (record->searchRowID)
            SearchIndex::add(db, *record->searchRowID, body);
        ChangeLog::write(db, Change::itemUpserted, ChangeLog::idText(itemID), at);
        return collectGarbage(db, candidates);
    });
    removeBlobFiles(orphans);
}

bool ClipStore::attachImage(const QByteArray& image, const QString& type, const QUuid& fileItemID,
                            const QDateTime& at)
{
    if (image.size() > maxAttachedImageBytes)
        return false;
    const auto thumbnail = ThumbnailMaker::thumbnail(image, previewMaxPixelSize);
    if (!thumbnail)
        return false;
    const QString thumbnailHash = ContentHasher::hash(thumbnail->pngData);
    blobStore().write(thumbnail->pngData, thumbnailHash);
    const BlobRecord thumbnailBlob{thumbnailHash, qint64(thumbnail->pngData.size()), at};

    RepresentationRecord representation;
    representation.id = UUIDs::timeOrdered();
    representation.itemID = fileItemID;
    representation.type = type;
    representation.byteSize = image.size();
    representation.sortIndex = 1;
    std::optional<BlobRecord> imageBlob;
    if (image.size() <= inlineLimit) {
        representation.inlineData = image;
    } else {
        const QString digest = ContentHasher::hash(image);
        blobStore().write(image, digest);
        representation.blobHash = digest;
        imageBlob = BlobRecord{digest, qint64(image.size()), at};
    }
    const QString contentHash = ContentHasher::hash(ClipKind::image, image);

    struct Outcome {
        bool attached = false;
        QStringList orphans;
    };
    const Outcome outcome = database()->write([&](Connection& db) -> Outcome {
        const auto record = ItemRecord::fetch(db, fileItemID);
        if (!record || record->deletedAt || record->kind != ClipKinds::rawValue(ClipKind::file))
            return {};
        QStringList types;
        db.forEachRow(QStringLiteral("SELECT type FROM clip_representation WHERE itemID = ?"), {fileItemID},
                      [&](const Row& row) { types.append(row.text(0)); });
        if (types != QStringList{PasteboardTypes::fileURL})
            return {};
        // When another live item already shows this image, the item keeps answering to its file URL:
        // it still holds it, so copying the same file again brings this item to the front.
        const bool taken = otherLiveItemHas(db, contentHash, fileItemID);
        representation.insert(db);
        if (imageBlob) {
            imageBlob->insertIgnoringExisting(db);
            blobStore().write(image, imageBlob->hash); // again under the writer, as in updateText
        }
        thumbnailBlob.insertIgnoringExisting(db);
        blobStore().write(thumbnail->pngData, thumbnailHash);
        db.execute(QStringLiteral(
                       "UPDATE clip_item SET kind = ?, contentHash = ?, thumbnailHash = ?, imageWidth = ?, "
                       "imageHeight = ?, byteSize = ?, modifiedAt = ? WHERE id = ?"),
                   {ClipKinds::rawValue(ClipKind::image), taken ? record->contentHash : contentHash,
                    thumbnailHash, thumbnail->originalWidth, thumbnail->originalHeight,
                    record->byteSize + image.size(), at, fileItemID});
        ChangeLog::write(db, Change::itemUpserted, ChangeLog::idText(fileItemID), at);
        QSet<QString> candidates;
        if (record->thumbnailHash)
            candidates.insert(*record->thumbnailHash);
        return {true, collectGarbage(db, candidates)};
    });
    removeBlobFiles(outcome.orphans);
    return outcome.attached;
}

bool ClipStore::setThumbnail(const QByteArray& thumbnail, const QUuid& fileItemID, const QDateTime& at)
{
    const QString digest = ContentHasher::hash(thumbnail);
    blobStore().write(thumbnail, digest);
    const BlobRecord blob{digest, qint64(thumbnail.size()), at};
    return database()->write([&](Connection& db) {
        const auto record = ItemRecord::fetch(db, fileItemID);
        if (!record || record->deletedAt || record->kind != ClipKinds::rawValue(ClipKind::file) ||
            record->thumbnailHash)
            return false;
        blob.insertIgnoringExisting(db);
        blobStore().write(thumbnail, digest);
        db.execute(QStringLiteral("UPDATE clip_item SET thumbnailHash = ?, modifiedAt = ? WHERE id = ?"),
                   {digest, at, fileItemID});
        ChangeLog::write(db, Change::itemUpserted, ChangeLog::idText(fileItemID), at);
        return true;
    });
}

} // namespace Pellorin
