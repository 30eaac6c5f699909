#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/ChangeLog.h"

#include "PellorinStorage/Records.h"
#include "PellorinStorage/SearchQuery.h"
#include "PellorinCore/ClipClassifier.h"
#include "PellorinCore/ClipNormalizer.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/Log.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinCore/ThumbnailMaker.h"

namespace Pellorin {

namespace {

// The longer side of an image item's thumbnail, in pixels.
constexpr int thumbnailMaxPixelSize = 720;

// A clip made of one TIFF flavor and nothing else: the only kind of clip for which the TIFF digest
// certainly decides the content (its normalised form is the PNG of that TIFF, and the classifier hashes
// exactly that). With any other flavor beside it, the same TIFF can belong to different content.
bool isTiffOnly(const CapturedClip& clip)
{
    return clip.flavors.size() == 1 && clip.flavors.first().type == PasteboardTypes::tiff;
}

} // namespace

std::optional<QUuid> ClipStore::bump(Connection& db, const QString& contentHash, const CapturedClip& clip,
                                     bool requireImage) const
{
    std::optional<ItemRecord> record;
    // Named index: left to itself, the planner prefers walking the (deletedAt, lastUsedAt) index in
    // order over every live item, which makes each copy cost a scan of the whole history.
    db.forEachRow(
        QStringLiteral("SELECT * FROM clip_item INDEXED BY clip_item_on_contentHash "
                       "WHERE contentHash = ? AND deletedAt IS NULL ORDER BY lastUsedAt DESC LIMIT 1"),
        {contentHash}, [&](const Row& row) { record = ItemRecord::fromRow(row); });
    if (!record)
        return std::nullopt;
    // An edit can leave an item of another kind holding an image's old hash; the TIFF shortcut must
    // not take that for the same image.
    if (requireImage && record->kind != ClipKinds::rawValue(ClipKind::image))
        return std::nullopt;
    record->lastUsedAt = clip.capturedAt;
    record->useCount += 1;
    if (clip.sourceAppBundleID) {
        record->sourceAppBundleID = clip.sourceAppBundleID;
        record->sourceAppName = clip.sourceAppName;
    }
    record->update(db);
    return record->id;
}

std::optional<ClipStore::IngestResult> ClipStore::ingest(const CapturedClip& clip, bool plainTextOnly)
{
    const QDateTime capturedAt = clip.capturedAt;

    // TIFF shortcut: a re-copied TIFF image is recognised by the digest of its bytes, before the costly
    // conversion to PNG. Only for TIFF-only clips, and not when only plain text is recorded (that clip
    // normalises to nothing, so it must not bring an image to the front).
    std::optional<QString> tiffDigest;
    if (!plainTextOnly && isTiffOnly(clip)) {
        tiffDigest = ContentHasher::hash(clip.flavors.first().data);
        if (const auto contentHash = m_tiffHashCache.lookup(*tiffDigest)) {
            const auto bumped =
                m_writer->write([&](Connection& db) { return bump(db, *contentHash, clip, true); });
            if (bumped)
                return IngestResult::updated(*bumped);
        }
    }

    const CapturedClip cleaned = ClipNormalizer::normalize(clip, plainTextOnly);
    if (cleaned.flavors.isEmpty())
        return std::nullopt;
    const auto analysis = ClipClassifier::analyse(cleaned);
    if (!analysis)
        return std::nullopt;
    const auto rememberTiff = [&] {
        if (tiffDigest && analysis->kind == ClipKind::image)
            m_tiffHashCache.insert(*tiffDigest, analysis->contentHash);
    };

    // Transaction A: copying something again costs no payload or thumbnail work. A clip that needs no
    // file at all goes straight to the transaction that inserts, which bumps just the same.
    const bool needsFiles =
        analysis->kind == ClipKind::image ||
        std::any_of(cleaned.flavors.cbegin(), cleaned.flavors.cend(),
                    [](const CapturedClip::Flavor& f) { return f.data.size() > inlineLimit; });
    if (needsFiles) {
        if (const auto bumped = m_writer->write([&](Connection& db) {
                const auto id = bump(db, analysis->contentHash, cleaned);
                if (id)
                    restorePayloadFiles(db, *id, cleaned);
                return id;
            })) {
            rememberTiff();
            return IngestResult::updated(*bumped);
        }
    }

    // Files this call creates hold copied content: when the call fails (a full disk, a database that
    // refuses the write) or another item takes the content after all, none of them may stay behind
    // without a record.
    QStringList createdFiles;
    const auto writeFile = [&](const QByteArray& bytes, const QString& digest) {
        if (m_blobs.write(bytes, digest))
            createdFiles.append(digest);
    };
    try {

        const QUuid itemID = QUuid::createUuid();
        QList<BlobRecord> blobRecords;

        std::optional<ThumbnailMaker::Result> thumbnail;
        QString thumbnailHash;
        if (analysis->kind == ClipKind::image) {
            const auto imageFlavor =
                std::find_if(cleaned.flavors.cbegin(), cleaned.flavors.cend(),
                             [](const auto& f) { return PasteboardTypes::imageTypes().contains(f.type); });
            if (imageFlavor != cleaned.flavors.cend())
                thumbnail = ThumbnailMaker::thumbnail(imageFlavor->data, thumbnailMaxPixelSize);
            if (thumbnail) {
                thumbnailHash = ContentHasher::hash(thumbnail->pngData);
                writeFile(thumbnail->pngData, thumbnailHash);
                blobRecords.append({thumbnailHash, qint64(thumbnail->pngData.size()), capturedAt});
            }
        }

        QList<RepresentationRecord> representations;
        representations.reserve(cleaned.flavors.size());
        for (qsizetype i = 0; i < cleaned.flavors.size(); ++i) {
            const CapturedClip::Flavor& flavor = cleaned.flavors[i];
            RepresentationRecord row;
            row.id = QUuid::createUuid();
            row.itemID = itemID;
            row.type = flavor.type;
            row.byteSize = flavor.data.size();
            row.entryIndex = flavor.entryIndex;
            row.sortIndex = i;
            if (flavor.data.size() <= inlineLimit) {
                row.inlineData = flavor.data;
            } else {
                const QString digest = ContentHasher::hash(flavor.data);
                writeFile(flavor.data, digest);
                row.blobHash = digest;
                blobRecords.append({digest, row.byteSize, capturedAt});
            }
            representations.append(std::move(row));
        }

        ClipItem item;
        item.id = itemID;
        item.kind = analysis->kind;
        item.previewText = analysis->previewText;
        item.textLength = analysis->textLength;
        item.contentHash = analysis->contentHash;
        item.byteSize = cleaned.totalSize();
        item.sourceAppBundleID = cleaned.sourceAppBundleID;
        item.sourceAppName = cleaned.sourceAppName;
        if (thumbnail) {
            item.thumbnailHash = thumbnailHash;
            item.imageWidth = thumbnail->originalWidth;
            item.imageHeight = thumbnail->originalHeight;
        }
        item.createdAt = item.modifiedAt = item.lastUsedAt = capturedAt;
        item.useCount = 1;
        item.deviceID = m_deviceID;

        const QString body = SearchQuery::normalize(analysis->searchText);
        const IngestResult result = m_writer->write([&](Connection& db) {
            // Again inside the transaction that inserts: two ingests of the same content never both insert.
            if (const auto bumped = bump(db, analysis->contentHash, cleaned)) {
                restorePayloadFiles(db, *bumped, cleaned);
                return IngestResult::updated(*bumped);
            }
            db.execute(
                QStringLiteral("INSERT INTO clip_fts (itemID, title, body, appName) VALUES (?, ?, ?, ?)"),
                {itemID, SearchQuery::normalize(QString()), body, cleaned.sourceAppName.value_or(QString())});
            const qint64 searchRowID = db.lastInsertRowId();
            ItemRecord(item, searchRowID).insert(db);
            for (const RepresentationRecord& row : representations)
                row.insert(db);
            for (const BlobRecord& blob : blobRecords)
                blob.insertIgnoringExisting(db);
            ChangeLog::write(db, Change::itemUpserted, ChangeLog::idText(itemID), capturedAt);
            // Payload files are removed only under the writer, so a file present now stays until this
            // transaction's records are gone again. One removed since it was written above is put back
            // here, before the commit; if that fails, nothing is recorded and the caller hears of it.
            writeMissingBlobs(blobRecords, cleaned, thumbnail);
            return IngestResult::inserted(itemID);
        });
        if (result.kind == IngestResult::Kind::updated)
            removeBlobFiles(createdFiles);
        rememberTiff();
        return result;
    } catch (...) {
        removeBlobFiles(createdFiles);
        throw;
    }
}

void ClipStore::restorePayloadFiles(Connection& db, const QUuid& itemID, const CapturedClip& clip) const
{
    QStringList missing;
    db.forEachRow(
        QStringLiteral("SELECT blobHash FROM clip_representation WHERE itemID = ? AND blobHash IS NOT NULL"),
        {itemID}, [&](const Row& row) {
            const QString digest = row.text(0);
            if (!m_blobs.exists(digest))
                missing.append(digest);
        });
    if (missing.isEmpty())
        return;
    for (const CapturedClip::Flavor& flavor : clip.flavors) {
        if (flavor.data.size() <= inlineLimit)
            continue;
        const QString digest = ContentHasher::hash(flavor.data);
        if (missing.removeAll(digest) == 0)
            continue;
        // The copy itself succeeds either way: the item is brought to the front as it is.
        try {
            m_blobs.write(flavor.data, digest);
            PellorinLog::storage().notice(
                QStringLiteral("Wrote back a missing payload file of a %1 flavor").arg(flavor.type));
        } catch (const Velmor::Error& error) {
            PellorinLog::storage().error(QStringLiteral("Could not write back a missing payload file: ") +
                                         error.logDescription());
        }
    }
}

void ClipStore::writeMissingBlobs(const QList<BlobRecord>& records, const CapturedClip& clip,
                                  const std::optional<ThumbnailMaker::Result>& thumbnail) const
{
    for (const BlobRecord& record : records) {
        if (m_blobs.exists(record.hash))
            continue;
        std::optional<QByteArray> bytes;
        for (const CapturedClip::Flavor& flavor : clip.flavors) {
            if (flavor.data.size() == record.byteSize && ContentHasher::hash(flavor.data) == record.hash) {
                bytes = flavor.data;
                break;
            }
        }
        if (!bytes && thumbnail && ContentHasher::hash(thumbnail->pngData) == record.hash)
            bytes = thumbnail->pngData;
        if (bytes)
            m_blobs.write(*bytes, record.hash);
    }
}

} // namespace Pellorin
