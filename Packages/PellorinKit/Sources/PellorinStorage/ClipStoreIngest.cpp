#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/ChangeLog.h"
#include "PellorinStorage/ContentHashLookup.h"
#include "PellorinStorage/Records.h"
#include "PellorinStorage/SearchIndex.h"
#include "PellorinStorage/SearchFolding.h"
#include "PellorinStorage/TimeOrderedUUID.h"
#include "PellorinStorage/UseOrder.h"
#include "PellorinCore/ClipClassifier.h"
#include "PellorinCore/ClipNormalizer.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/Log.h"
#include "Platform/SystemLog/LogFileWriter.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinCore/ThumbnailMaker.h"

#include <sqlite3.h>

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

// The working values of one clip on its way in, shared by a single ingest and a burst.
struct ClipStore::PendingClip {
    CapturedClip clip;
    bool plainTextOnly = false;

    // The TIFF shortcut: the digest of a TIFF-only clip's bytes and what the cache knows of it.
    std::optional<QString> tiffDigest;
    std::optional<QString> cachedContentHash;

    bool analysed = false;
    CapturedClip cleaned;
    std::optional<ClipAnalysis> analysis; // absent after analysis: nothing worth storing

    // The new item, once its files are written.
    bool filesReady = false;
    QUuid itemID;
    std::optional<ThumbnailMaker::Result> thumbnail;
    QList<RepresentationRecord> representations;
    QList<BlobRecord> blobRecords;
    // Files this clip created. They hold copied content: when the clip is not stored after all (an
    // error, or another item took the content), none of them may stay behind without a record.
    QStringList createdFiles;
    // An item of the same content took this clip's formats: the files are recorded under it, and the
    // old formats' files that nothing uses any more go once the transaction is committed.
    bool formatsReplaced = false;
    QStringList orphanedFiles;

    PendingClip(const CapturedClip& clip, bool plainTextOnly)
        : clip(clip)
        , plainTextOnly(plainTextOnly)
    {
    }

    bool needsFiles() const
    {
        return analysis &&
               (analysis->kind == ClipKind::image ||
                std::any_of(cleaned.flavors.cbegin(), cleaned.flavors.cend(),
                            [](const CapturedClip::Flavor& f) { return f.data.size() > inlineLimit; }));
    }
};

std::optional<QUuid> ClipStore::bump(Connection& db, const QString& contentHash, const CapturedClip& clip,
                                     bool requireImage, bool sameFormatsOnly) const
{
    std::optional<ItemRecord> record;
    // Named index: left to itself, the planner prefers walking the (deletedAt, lastUsedAt) index in
    // order over every live item, which makes each copy cost a scan of the whole history.
    db.forEachRow(QStringLiteral("SELECT * FROM clip_item INDEXED BY clip_item_on_contentHash WHERE %1 "
                                 "ORDER BY lastUsedAt DESC LIMIT 1")
                      .arg(ContentHashLookup::liveItemsWithHash()),
                  {contentHash}, [&](const Row& row) { record = ItemRecord::fromRow(row); });
    if (!record)
        return std::nullopt;
    // An edit can leave an item of another kind holding an image's old hash; the TIFF shortcut must
    // not take that for the same image.
    if (requireImage && record->kind != ClipKinds::rawValue(ClipKind::image))
        return std::nullopt;
    if (sameFormatsOnly && holdsOtherFormats(db, record->id, clip))
        return std::nullopt;
    record->lastUsedAt = clip.capturedAt;
    record->useCount += 1;
    // The index reads the application's name from the item, so a new one is indexed with it: a search
    // finds the item by the name its card shows.
    const bool renamesApp =
        clip.sourceAppBundleID && clip.sourceAppName != record->sourceAppName && record->searchRowID;
    if (renamesApp)
        SearchIndex::remove(db, {*record->searchRowID});
    if (clip.sourceAppBundleID) {
        record->sourceAppBundleID = clip.sourceAppBundleID;
        record->sourceAppName = clip.sourceAppName;
    }
    record->update(db);
    if (record->searchRowID)
        UseOrder::markAfterUse(db, *record->searchRowID, clip.capturedAt);
    if (renamesApp)
        SearchIndex::add(db, *record->searchRowID);
    return record->id;
}

void ClipStore::lookUpTiff(PendingClip& pending) const
{
    // Only for TIFF-only clips, and not when only plain text is recorded (that clip normalises to
    // nothing, so it must not bring an image to the front).
    if (pending.plainTextOnly || !isTiffOnly(pending.clip))
        return;
    pending.tiffDigest = ContentHasher::hash(pending.clip.flavors.first().data);
    pending.cachedContentHash = m_tiffHashCache.lookup(*pending.tiffDigest);
}

void ClipStore::analyse(PendingClip& pending) const
{
    pending.analysed = true;
    pending.cleaned = ClipNormalizer::normalize(pending.clip, pending.plainTextOnly);
    if (pending.cleaned.flavors.isEmpty())
        return;
    pending.analysis = ClipClassifier::analyse(pending.cleaned);
    if (pending.analysis)
        return;
    // A copy offered only as HTML or RTF, say, has no text of its own to show or search; it is left out,
    // and the log says of what types it was (never what it held).
    QStringList types;
    for (const CapturedClip::Flavor& flavor : pending.cleaned.flavors) {
        if (!types.contains(flavor.type))
            types.append(flavor.type);
    }
    Platform::LogFileWriter::write(
        PellorinLog::subsystem, PellorinLog::storage().category(), Platform::LogLevel::Info,
        QStringLiteral("A copy offered as %1 holds no text, file or image to keep; not stored")
            .arg(types.join(QStringLiteral(", "))));
}

void ClipStore::rememberTiff(const PendingClip& pending) const
{
    if (pending.tiffDigest && pending.analysis && pending.analysis->kind == ClipKind::image)
        m_tiffHashCache.insert(*pending.tiffDigest, pending.analysis->contentHash);
}

void ClipStore::prepareFiles(PendingClip& pending) const
{
    if (pending.filesReady)
        return;
    const CapturedClip& cleaned = pending.cleaned;
    const QDateTime capturedAt = pending.clip.capturedAt;
    const auto writeFile = [&](const QByteArray& bytes, const QString& digest) {
        if (blobStore().write(bytes, digest))
            pending.createdFiles.append(digest);
    };
    pending.itemID = UUIDs::timeOrdered();
    pending.blobRecords.clear();
    pending.representations.clear();

    if (pending.analysis->kind == ClipKind::image) {
        const auto imageFlavor =
            std::find_if(cleaned.flavors.cbegin(), cleaned.flavors.cend(),
                         [](const auto& f) { return PasteboardTypes::imageTypes().contains(f.type); });
        if (imageFlavor != cleaned.flavors.cend())
            pending.thumbnail = ThumbnailMaker::thumbnail(imageFlavor->data, thumbnailMaxPixelSize);
        if (pending.thumbnail) {
            const QString digest = ContentHasher::hash(pending.thumbnail->pngData);
            writeFile(pending.thumbnail->pngData, digest);
            pending.blobRecords.append({digest, qint64(pending.thumbnail->pngData.size()), capturedAt});
        }
    }

    pending.representations.reserve(cleaned.flavors.size());
    for (qsizetype i = 0; i < cleaned.flavors.size(); ++i) {
        const CapturedClip::Flavor& flavor = cleaned.flavors[i];
        RepresentationRecord row;
        row.id = UUIDs::timeOrdered();
        row.itemID = pending.itemID;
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
            pending.blobRecords.append({digest, row.byteSize, capturedAt});
        }
        pending.representations.append(std::move(row));
    }
    pending.filesReady = true;
}

ClipStore::IngestResult ClipStore::store(Connection& db, PendingClip& pending) const
{
    const CapturedClip& cleaned = pending.cleaned;
    const ClipAnalysis& analysis = *pending.analysis;
    pending.formatsReplaced = false;
    pending.orphanedFiles.clear();
    // Inside the transaction that inserts: two ingests of the same content never both insert.
    if (const auto bumped = bump(db, analysis.contentHash, cleaned)) {
        if (holdsOtherFormats(db, *bumped, cleaned))
            replaceFormats(db, *bumped, pending);
        else
            restorePayloadFiles(db, *bumped, cleaned);
        return IngestResult::updated(*bumped);
    }
    // A clip of a burst that was expected to be a copy again turned out new: its files now, under the
    // writer.
    prepareFiles(pending);

    const QDateTime capturedAt = pending.clip.capturedAt;
    ClipItem item;
    item.id = pending.itemID;
    item.kind = analysis.kind;
    item.previewText = analysis.previewText;
    item.textLength = analysis.textLength;
    item.contentHash = analysis.contentHash;
    item.byteSize = cleaned.totalSize();
    item.sourceAppBundleID = cleaned.sourceAppBundleID;
    item.sourceAppName = cleaned.sourceAppName;
    if (pending.thumbnail) {
        item.thumbnailHash = ContentHasher::hash(pending.thumbnail->pngData);
        item.imageWidth = pending.thumbnail->originalWidth;
        item.imageHeight = pending.thumbnail->originalHeight;
    }
    item.createdAt = item.modifiedAt = item.lastUsedAt = capturedAt;
    item.useCount = 1;
    item.deviceID = m_deviceID;

    const qint64 searchRowID = SearchIndex::nextRowID(db);
    ItemRecord(item, searchRowID).insert(db);
    UseOrder::markAfterUse(db, searchRowID, capturedAt);
    for (const RepresentationRecord& row : pending.representations)
        row.insert(db);
    // After the representations: the index may read the body from the plain text.
    SearchIndex::add(db, searchRowID, SearchFolding::normalize(analysis.searchText));
    for (const BlobRecord& blob : pending.blobRecords)
        blob.insertIgnoringExisting(db);
    ChangeLog::write(db, Change::itemUpserted, ChangeLog::idText(item.id), capturedAt);
    // Payload files are removed only under the writer, so a file present now stays until this
    // transaction's records are gone again. One removed since it was written is put back here, before
    // the commit; if that fails, nothing is recorded and the caller hears of it.
    writeMissingBlobs(pending.blobRecords, cleaned, pending.thumbnail);
    return IngestResult::inserted(item.id);
}

void ClipStore::fallBackIfDamaged(const Database& before)
{
    if (database().get() != &before || !before.isDamaged())
        return;
    if (const std::optional<DatabaseError> damage = before.damage())
        fallBackToMemory(*damage);
}

template <typename F>
auto ClipStore::retryingInMemory(F&& work) -> decltype(work())
{
    const std::shared_ptr<Database> before = database();
    try {
        return work();
    } catch (const Velmor::Error&) {
        fallBackIfDamaged(*before);
        if (database() == before)
            throw;
    }
    // The database file turned out damaged under this work and the store went on in memory: the copy is
    // kept there instead of being lost with the file.
    return work();
}

std::optional<ClipStore::IngestResult> ClipStore::ingest(const CapturedClip& clip, bool plainTextOnly)
{
    // Outside the ingest lock: the check's own switch to memory, should it find damage, takes it, and
    // so does that of schema steps that fail.
    awaitUpgrade();
    if (m_unverified && m_unverified->isFull())
        database()->awaitIntegrity();
    std::lock_guard lock(m_ingestMutex);
    const std::shared_ptr<Database> before = database();
    const std::optional<IngestResult> result =
        retryingInMemory([&] { return ingestOne(clip, plainTextOnly); });
    if (result && m_unverified && database() == before)
        m_unverified->hold(clip, plainTextOnly);
    return result;
}

std::optional<ClipStore::IngestResult> ClipStore::ingestOne(const CapturedClip& clip, bool plainTextOnly)
{
    PendingClip pending(clip, plainTextOnly);

    // TIFF shortcut: a re-copied TIFF image is recognised by the digest of its bytes, before the costly
    // conversion to PNG.
    lookUpTiff(pending);
    if (pending.cachedContentHash) {
        const auto bumped = database()->write(
            [&](Connection& db) { return bump(db, *pending.cachedContentHash, clip, true); });
        if (bumped)
            return IngestResult::updated(*bumped);
    }

    analyse(pending);
    if (!pending.analysis)
        return std::nullopt;

    // Transaction A: copying something again costs no payload or thumbnail work. A clip that needs no
    // file at all goes straight to the transaction that inserts, which bumps just the same.
    if (pending.needsFiles()) {
        if (const auto bumped = database()->write([&](Connection& db) {
                const auto id = bump(db, pending.analysis->contentHash, pending.cleaned, false, true);
                if (id)
                    restorePayloadFiles(db, *id, pending.cleaned);
                return id;
            })) {
            rememberTiff(pending);
            return IngestResult::updated(*bumped);
        }
    }

    try {
        prepareFiles(pending);
        const IngestResult result = database()->write([&](Connection& db) { return store(db, pending); });
        if (result.kind == IngestResult::Kind::updated && !pending.formatsReplaced)
            removeBlobFiles(pending.createdFiles);
        removeBlobFiles(pending.orphanedFiles);
        rememberTiff(pending);
        return result;
    } catch (...) {
        removeBlobFiles(pending.createdFiles);
        throw;
    }
}

QList<ClipStore::QueuedResult> ClipStore::ingest(const QList<QueuedClip>& clips)
{
    awaitUpgrade();
    if (m_unverified && m_unverified->isFull())
        database()->awaitIntegrity();
    std::lock_guard lock(m_ingestMutex);
    const std::shared_ptr<Database> before = database();
    const bool unverified = m_unverified && !before->isIntegrityVerified();
    QList<QueuedResult> results = ingestBurst(clips);
    fallBackIfDamaged(*before);
    if (database() == before) {
        if (unverified) {
            for (qsizetype i = 0; i < clips.size(); ++i) {
                if (results[i].result)
                    m_unverified->hold(clips[i].clip, clips[i].plainTextOnly);
            }
        }
        return results;
    }
    // The database file turned out damaged under the burst and the store went on in memory: the clips
    // it kept out go there instead of being lost with the file, and so do those it stored into a file
    // whose check had not answered (the switch took only the copies held before this burst).
    QList<QueuedClip> again;
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (results[i].error || (unverified && results[i].result)) {
            again.append(clips[i]);
            positions.append(i);
        }
    }
    const QList<QueuedResult> retried = ingestBurst(again);
    for (qsizetype i = 0; i < positions.size(); ++i)
        results[positions[i]] = retried[i];
    return results;
}

QList<ClipStore::QueuedResult> ClipStore::ingestBurst(const QList<QueuedClip>& clips)
{
    QList<QueuedResult> results(clips.size());
    std::vector<PendingClip> pending;
    pending.reserve(size_t(clips.size()));
    for (const QueuedClip& queued : clips)
        pending.emplace_back(queued.clip, queued.plainTextOnly);
    const auto failed = [&](qsizetype i) { return bool(results[i].error); };

    // Outside the writer: normalising, classifying and, for clips whose content is not in the history
    // yet, their files. A clip the TIFF shortcut may recognise waits for its bump.
    for (qsizetype i = 0; i < clips.size(); ++i) {
        try {
            lookUpTiff(pending[size_t(i)]);
            if (!pending[size_t(i)].cachedContentHash)
                analyse(pending[size_t(i)]);
        } catch (...) {
            results[i].error = std::current_exception();
        }
    }
    std::vector<bool> known(pending.size(), false);
    try {
        database()->read([&](Connection& db) {
            for (size_t i = 0; i < pending.size(); ++i) {
                if (pending[i].needsFiles())
                    known[i] = db.fetchValue(QStringLiteral("SELECT 1 FROM clip_item INDEXED BY "
                                                            "clip_item_on_contentHash WHERE %1 LIMIT 1")
                                                 .arg(ContentHashLookup::liveItemsWithHash()),
                                             {pending[i].analysis->contentHash})
                                   .has_value();
            }
        });
    } catch (const Velmor::Error&) {
        // Then every clip writes its files, as a new one would.
    }
    for (qsizetype i = 0; i < clips.size(); ++i) {
        PendingClip& p = pending[size_t(i)];
        if (failed(i) || !p.needsFiles() || known[size_t(i)])
            continue;
        try {
            prepareFiles(p);
        } catch (...) {
            results[i].error = std::current_exception();
        }
    }

    // One transaction, clip after clip in capture order. A clip that fails takes the whole transaction
    // back, and the burst is then stored clip by clip, each in a transaction of its own, so the failing
    // clip is left out alone and the others end as one-by-one ingest leaves them. Not a savepoint to go
    // back to: SQLite 3.40 can write log frames after a ROLLBACK TO that follows a spill of the writer's
    // cache whose checksums end the log's recovery early, so a crash later would take back commits that
    // were already acknowledged. Not a transaction per clip from the start either: the full-text index
    // writes out what it holds at every commit, so each clip would cost a segment of its own.
    std::vector<qsizetype> waiting;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const PendingClip& p = pending[size_t(i)];
        if (!failed(i) && !(p.analysed && !p.analysis))
            waiting.push_back(i);
    }
    struct ClipFailed {};
    bool oneByOne = false;
    const std::shared_ptr<Database> startedOn = database();
    try {
        database()->write([&](Connection& db) {
            for (const qsizetype i : waiting) {
                try {
                    results[i].result = storeQueued(db, pending[size_t(i)]);
                } catch (...) {
                    // An error that ended the whole transaction (SQLite rolls back on some, a full disk
                    // among them) took the clips before this one too: the burst fails as one.
                    if (!db.inTransaction())
                        throw;
                    throw ClipFailed{};
                }
            }
        });
    } catch (const ClipFailed&) {
        oneByOne = true;
        // The clip that failed found the file damaged and the store went on in memory: the whole burst
        // is left to the caller, which stores it there in capture order.
        if (database() != startedOn) {
            oneByOne = false;
            const std::exception_ptr error = std::make_exception_ptr(startedOn->damage().value_or(
                DatabaseError(SQLITE_CORRUPT, QStringLiteral("the database file turned out damaged"))));
            for (const qsizetype i : waiting) {
                results[i].result.reset();
                results[i].error = error;
            }
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        for (const qsizetype i : waiting) {
            results[i].result.reset();
            results[i].error = error;
        }
    }
    if (oneByOne) {
        const bool wasInMemory = isFallenBackToMemory();
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            const qsizetype i = waiting[k];
            results[i].result.reset();
            try {
                database()->write(
                    [&](Connection& db) { results[i].result = storeQueued(db, pending[size_t(i)]); });
            } catch (...) {
                results[i].result.reset();
                results[i].error = std::current_exception();
                // The file turned out damaged and the store went on in memory: the rest of the burst
                // waits with this clip, so that all of them go there in capture order.
                if (!wasInMemory && isFallenBackToMemory()) {
                    for (std::size_t rest = k + 1; rest < waiting.size(); ++rest) {
                        results[waiting[rest]].result.reset();
                        results[waiting[rest]].error = results[i].error;
                    }
                    break;
                }
            }
        }
    }

    QStringList unrecorded;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const PendingClip& p = pending[size_t(i)];
        const bool committed = !failed(i) && results[i].result;
        if (!committed || (results[i].result->kind == IngestResult::Kind::updated && !p.formatsReplaced))
            unrecorded += p.createdFiles;
        if (committed)
            unrecorded += p.orphanedFiles;
        if (!failed(i))
            rememberTiff(p);
    }
    removeBlobFiles(unrecorded);
    return results;
}

std::optional<ClipStore::IngestResult> ClipStore::storeQueued(Connection& db, PendingClip& pending) const
{
    if (pending.cachedContentHash) {
        if (const auto bumped = bump(db, *pending.cachedContentHash, pending.clip, true))
            return IngestResult::updated(*bumped);
        analyse(pending);
        if (!pending.analysis)
            return std::nullopt;
    }
    return store(db, pending);
}

bool ClipStore::holdsOtherFormats(Connection& db, const QUuid& itemID, const CapturedClip& clip)
{
    QList<RepresentationRecord> stored;
    db.forEachRow(QStringLiteral("SELECT * FROM clip_representation WHERE itemID = ? ORDER BY sortIndex"),
                  {itemID}, [&](const Row& row) { stored.append(RepresentationRecord::fromRow(row)); });
    if (stored.size() != clip.flavors.size())
        return true;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const RepresentationRecord& row = stored[i];
        const CapturedClip::Flavor& flavor = clip.flavors[i];
        if (row.type != flavor.type || row.entryIndex != flavor.entryIndex ||
            row.byteSize != flavor.data.size())
            return true;
        if (row.inlineData ? *row.inlineData != flavor.data
                           : row.blobHash != ContentHasher::hash(flavor.data))
            return true;
    }
    return false;
}

void ClipStore::replaceFormats(Connection& db, const QUuid& itemID, PendingClip& pending) const
{
    // Under the writer: a clip of a burst expected to be a copy again has no files yet.
    prepareFiles(pending);
    std::optional<ItemRecord> record = ItemRecord::fetch(db, itemID);
    if (!record)
        return;
    QSet<QString> candidates;
    db.forEachRow(
        QStringLiteral("SELECT blobHash FROM clip_representation WHERE itemID = ? AND blobHash IS NOT NULL"),
        {itemID}, [&](const Row& row) { candidates.insert(row.text(0)); });
    if (record->thumbnailHash)
        candidates.insert(*record->thumbnailHash);
    db.execute(QStringLiteral("DELETE FROM clip_representation WHERE itemID = ?"), {itemID});
    for (RepresentationRecord row : std::as_const(pending.representations)) {
        row.itemID = itemID;
        row.insert(db);
    }
    for (const BlobRecord& blob : std::as_const(pending.blobRecords))
        blob.insertIgnoringExisting(db);
    // The copy's own kind and preview: the same text copied as rich text shows as rich text. The index
    // reads the item's texts, so the item leaves it before they change and comes back after.
    const ClipAnalysis& analysis = *pending.analysis;
    if (record->searchRowID)
        SearchIndex::remove(db, {*record->searchRowID});
    record->kind = ClipKinds::rawValue(analysis.kind);
    record->previewText = analysis.previewText;
    record->textLength = analysis.textLength;
    record->byteSize = pending.cleaned.totalSize();
    record->searchBody = std::nullopt;
    if (pending.thumbnail) {
        record->thumbnailHash = ContentHasher::hash(pending.thumbnail->pngData);
        record->imageWidth = pending.thumbnail->originalWidth;
        record->imageHeight = pending.thumbnail->originalHeight;
    } else if (analysis.kind != ClipKind::image) {
        record->thumbnailHash = std::nullopt;
        record->imageWidth = record->imageHeight = std::nullopt;
    }
    record->update(db);
    if (record->searchRowID)
        SearchIndex::add(db, *record->searchRowID, SearchFolding::normalize(analysis.searchText));
    ChangeLog::write(db, Change::itemUpserted, ChangeLog::idText(itemID), pending.clip.capturedAt);
    writeMissingBlobs(pending.blobRecords, pending.cleaned, pending.thumbnail);
    pending.orphanedFiles = collectGarbage(db, candidates);
    pending.formatsReplaced = true;
}

void ClipStore::restorePayloadFiles(Connection& db, const QUuid& itemID, const CapturedClip& clip) const
{
    QStringList missing;
    db.forEachRow(
        QStringLiteral("SELECT blobHash FROM clip_representation WHERE itemID = ? AND blobHash IS NOT NULL"),
        {itemID}, [&](const Row& row) {
            const QString digest = row.text(0);
            if (!blobStore().exists(digest))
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
            blobStore().write(flavor.data, digest);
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
        if (blobStore().exists(record.hash))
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
            blobStore().write(*bytes, record.hash);
    }
}

} // namespace Pellorin
