#pragma once

#include "PellorinStorage/BlobStore.h"
#include "PellorinStorage/ClipEditing.h"
#include "PellorinStorage/ClipIngest.h"
#include "PellorinStorage/ClipMaintenance.h"
#include "PellorinStorage/SchemaUpgrade.h"
#include "PellorinStorage/Database/Database.h"
#include "PellorinStorage/Database/ValueObservation.h"
#include "PellorinStorage/TiffHashCache.h"
#include "PellorinStorage/UnverifiedCopies.h"
#include "PellorinCore/AppRule.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/ClipItem.h"
#include "PellorinCore/ClipRepresentation.h"
#include "PellorinCore/Pinboard.h"
#include "PellorinCore/RetentionPeriod.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Pellorin {

struct ClipQuery;
struct RepresentationRecord;
struct BlobRecord;
namespace ThumbnailMaker {
struct Result;
}

// The persistent history: one SQLite database and a folder of payload files beside it. Shared by all
// its users and safe to call from any thread. Every operation is synchronous: it returns when its
// work has committed (or its read has finished), and throws the database layer's or the file
// system's error unchanged. Each mutation is one write transaction.
//
// Its users take it by role, through the face they need: ClipIngest, ClipReading, ClipEditing (which reads
// as well) or ClipMaintenance, each a view of this one store (one writer, one set of locks), never a store
// of its own.
// What is left here is the owner's: opening the store, hearing of a damaged file, and the quit path's end
// of the schema steps.
class ClipStore : public ClipIngest, public ClipEditing, public ClipMaintenance {
public:
    // When the structure of an existing database file is checked.
    enum class Verification {
        // Before open() returns: a damaged file fails the opening.
        beforeOpening,
        // Beside the first reads and writes, when the schema needs no migration: open() returns at once
        // and copies are stored meanwhile (into the write-ahead log only, and held in memory too). A
        // damaged file takes the path of damage met while running, the copies stored meanwhile with it.
        // A history file of an older schema is upgraded in the background too (see isUpgrading()), checked
        // first.
        inBackground,
    };
    // The store in `directory` ("Pellorin.sqlite" and "Blobs" inside it), creating the folder (0700)
    // and the database (0600) when missing. Throws; on failure nothing on disk is overwritten.
    static std::shared_ptr<ClipStore> open(const QString& directory, const QString& deviceID,
                                           Verification verification = Verification::beforeOpening);
    // The fallback: an in-memory database; payload files in a private folder of this process under the
    // user's runtime folder, removed with the store (and, if the process died, by a later start).
    static std::shared_ptr<ClipStore> inMemory(const QString& deviceID);
    ClipStore(const ClipStore&) = delete;
    ClipStore& operator=(const ClipStore&) = delete;
    ~ClipStore();

    // A store on disk whose database file turns out to be damaged while it runs (any statement meets
    // SQLite's "malformed" or "not a database") goes on in memory, as if the file could not have been
    // opened: from then on it keeps its history in an in-memory database and a private payload folder,
    // and the damaged file is never written again. Observations carry on there. The listener is called
    // once, on the thread of the operation that met the damage, after the switch, with the error that
    // showed it (or at once, on the caller's thread, when it is set after the switch); the owner tells the
    // user. A copy that met the damage is stored in memory.
    using DamageListener = std::function<void(const Velmor::Error& error)>;
    void setDamageListener(DamageListener listener);
    // The quit path: steps still running get up to `limit` to end, then are stopped where they are (the
    // step under way rolled back; the next opening goes on from there). Every call that waited for them,
    // or comes later, then fails with a cancellation.
    void finishUpgrade(std::chrono::milliseconds limit);

    // MARK: Ingest (ClipIngest)

    std::optional<IngestResult> ingest(const CapturedClip& clip, bool plainTextOnly) override;
    QList<QueuedResult> ingest(const QList<QueuedClip>& clips) override;
    qsizetype keepForNextStart(const QList<QueuedClip>& clips) override;
    qsizetype storeKeptCopies() override;
    QList<AppRule> appRules() const override;
    void setAppRule(const AppRule& rule, const QDateTime& at) override;
    void removeAppRule(const QString& bundleID, const QDateTime& at) override;
    bool isFallenBackToMemory() const override;
    bool isUpgrading() const override { return m_upgrade && m_upgrade->isRunning(); }
    void awaitUpgrade() const override;
    bool isUpgradeStopped() const override
    {
        return m_upgrade && m_upgrade->outcome() == SchemaUpgrade::Outcome::stopped;
    }

    // MARK: Reading and search (ClipReading)

    std::optional<ClipItem> item(const QUuid& id) const override;
    QList<ClipItem> items(const ClipQuery& query) const override;
    std::unique_ptr<Observation> itemsStream(const ClipQuery& query, QObject* receiver,
                                             ValueHandler<QList<ClipItem>> onValue,
                                             ErrorHandler onError = {}) const override;
    QList<ClipRepresentation> representations(const QUuid& itemID) const override;
    std::optional<ClipRepresentation> representation(const QUuid& itemID,
                                                     const QStringList& preferring) const override;
    std::optional<QString> plainText(const QUuid& itemID) const override;
    QString joinedPlainText(const QList<QUuid>& itemIDs) const override;
    QStringList representationTypes(const QUuid& itemID) const override;
    QList<QUrl> fileURLs(const QUuid& itemID) const override;
    QList<ClipItem> recentlyDeleted(const QDateTime& since) const override;
    std::optional<QByteArray> blobData(const QString& name) const override;
    Statistics statistics() const override;
    qint64 bytesOnDisk() const override;

    // MARK: Pinboards and texts (ClipEditing)

    std::optional<QUuid> addText(const QString& text, const std::optional<QString>& title,
                                 const std::optional<QUuid>& pinboardID, const QDateTime& at) override;
    void updateText(const QUuid& itemID, const QString& text, const QDateTime& at) override;
    bool attachImage(const QByteArray& image, const QString& type, const QUuid& fileItemID,
                     const QDateTime& at) override;
    bool setThumbnail(const QByteArray& thumbnail, const QUuid& fileItemID, const QDateTime& at) override;
    void markUsed(const QUuid& itemID, const QDateTime& at) override;
    void rename(const QUuid& itemID, const std::optional<QString>& title, const QDateTime& at) override;
    void deleteItems(const QList<QUuid>& itemIDs, const QDateTime& at) override;
    QList<Pinboard> pinboards() const override;
    std::unique_ptr<Observation> pinboardsStream(QObject* receiver, ValueHandler<QList<Pinboard>> onValue,
                                                 ErrorHandler onError = {}) const override;
    Pinboard createPinboard(const QString& name, const std::optional<QString>& colorHex,
                            const QDateTime& at) override;
    void updatePinboard(const QUuid& pinboardID, const std::optional<QString>& name,
                        const std::optional<QString>& colorHex, const QDateTime& at) override;
    void deletePinboard(const QUuid& pinboardID, const QDateTime& at) override;
    void add(const QUuid& itemID, const QUuid& pinboardID, const QDateTime& at) override;
    void remove(const QUuid& itemID, const QUuid& pinboardID, const QDateTime& at) override;
    std::unique_ptr<Observation> pinnedItemsStream(QObject* receiver, ValueHandler<PinnedItems> onValue,
                                                   ErrorHandler onError = {}) const override;

    // MARK: Maintenance (ClipMaintenance)

    // When it returns, no text of the removed items is left in any file of the store (see scrub()).
    void deleteAll(bool includingPinned, const QDateTime& at) override;
    qint64 applyRetention(RetentionPeriod period, std::optional<qint64> maxItems,
                          std::optional<qint64> maxBytes, const QDateTime& now) override;
    void purgeTombstones(const QDateTime& olderThan) override;
    void finishClearingHistory() override;
    QStringList restoreMissingIndexes() override;
    void stopLongWork() override { m_longWorkStopped.store(true); }
    bool isLongWorkStopped() const override { return m_longWorkStopped.load(); }
    qint64 sweepOrphanFiles(const QDateTime& olderThan) const override;
    bool reclaimFreeSpace() override;
    int mergeSearchIndex() override;
    void awaitFileCheck() const override;
    void releaseMemory() const override;
    void releaseWriterMemory() const override;

private:
    // Only open() and inMemory() make stores.
    struct Key {};

public:
    // On `writer`, whose schema the factory has brought up to date or is upgrading.
    ClipStore(Key, std::shared_ptr<Database> writer, const QString& blobDirectory, const QString& deviceID);

private:
    friend struct ClipStoreTesting;

    // Payloads up to this many bytes live in their representation's row; larger ones in payload files.
    static constexpr qint64 inlineLimit = 65536;
    // What may be held in memory of the copies stored while the file's structure check runs; beyond it,
    // the next copy waits for the answer.
    static constexpr qint64 unverifiedBudget = 32 * 1024 * 1024;
    // Rows deleted per write transaction by purgeTombstones (a few milliseconds of writing each).
    static constexpr qint64 purgeStepRows = 2000;
    // Free pages given back per write transaction by reclaimFreeSpace (4 MB).
    static constexpr qint64 reclaimStepPages = 1024;
    // Index pages mergeSearchIndex writes per write transaction (tens of milliseconds).
    static constexpr qint64 searchMergeStepPages = 100;
    // Items tombstoned per write transaction by applyRetention and deleteAll (tens of milliseconds).
    static constexpr qsizetype deletionStepItems = 500;

    // What tests may run inside an opening's background work.
    // The start's check of a file this big or bigger takes only idle processor time: it reads for
    // seconds (about three at a million items). A smaller one is done in a moment at the ordinary share,
    // which a machine busy on every core still gives it.
    static constexpr qint64 idleCheckFromBytes = 64 * 1024 * 1024;
    struct OpeningHooks {
        // On the thread of a background structure check before it reads anything.
        std::function<void()> integrityCheckStarting;
        // On the upgrade's thread before each schema step.
        std::function<void(const QString& identifier)> upgradeStepStarting;
        qint64 idleCheckFromBytes = ClipStore::idleCheckFromBytes;
    };
    static std::shared_ptr<ClipStore> open(const QString& directory, const QString& deviceID,
                                           Verification verification, OpeningHooks hooks);
    void startUpgrade(std::weak_ptr<ClipStore> self, std::shared_ptr<Database> file,
                      std::function<void(const QString&)> stepStarting);

    // The database-layer configuration of both factories: every connection gets
    // "PRAGMA secure_delete = ON" and the SQL function pellorin_lower.
    static Database::Configuration configuration();

    static QList<Pinboard> fetchPinboards(Connection& db);
    static PinnedItems fetchPinnedItems(Connection& db);

    Database& writer() const { return *database(); }
    BlobStore blobs() const { return blobStore(); }
    const QString& deviceID() const { return m_deviceID; }
    TiffHashCache& tiffHashCache() const { return m_tiffHashCache; }

    // The history query as one statement: live items, optionally of one pinboard (in its order), of
    // some kinds, from one application and found by the search text; most recently used first.
    static QList<ClipItem> fetchItems(Connection& db, const ClipQuery& query);
    // Starts an observation of any fetch over `tables` on this store's database.
    template <typename T>
    std::unique_ptr<Observation> observe(QSet<QString> tables, std::function<T(Connection&)> fetch,
                                         QObject* receiver, ValueHandler<T> onValue,
                                         ErrorHandler onError) const
    {
        // Nothing of a file whose schema steps still run is read with the queries of the new schema: until
        // they end, the value is an empty one; at their end every observation fetches again.
        if (m_upgrade)
            fetch = [upgrade = m_upgrade, fetch = std::move(fetch)](Connection& db) {
                const SchemaUpgrade::Outcome outcome = upgrade->outcome();
                if (outcome == SchemaUpgrade::Outcome::running || outcome == SchemaUpgrade::Outcome::stopped)
                    return T{};
                return fetch(db);
            };
        const bool upgrading = isUpgrading();
        std::weak_ptr<ObservationCore> made;
        auto observation = Pellorin::observe<T>(currentDatabase(), std::move(tables), std::move(fetch),
                                                receiver, std::move(onValue), std::move(onError),
                                                [this, &made](std::weak_ptr<ObservationCore> core) {
                                                    made = core;
                                                    track(std::move(core));
                                                });
        // Made while the steps ran, it may have been tracked only after their end had the others fetch
        // again.
        if (upgrading && !isUpgrading())
            if (const auto core = made.lock())
                core->refresh();
        return observation;
    }
    // A flavor's bytes: inline, else its payload file read whole; absent (logged) when the file is
    // missing or not the size the row records.
    std::optional<QByteArray> payload(const RepresentationRecord& record) const;
    QHash<QUuid, QString> plainTexts(const QList<QUuid>& itemIDs) const;

    // Workers shared by every deletion. deleteItems tombstones the live ones and answers the payload
    // digests they referenced; collectGarbage deletes the payload records among the candidates that
    // nothing uses any more and answers their digests; removeBlobFiles, after the commit, removes the
    // files of those digests that are still unrecorded. It never throws.
    static QSet<QString> deleteItems(Connection& db, const QList<QUuid>& itemIDs, const QDateTime& at);
    // A live item about to be tombstoned, with what its deletion needs.
    struct DeletionTarget {
        qint64 rowID = 0;
        QUuid id;
        std::optional<qint64> searchRowID;
        std::optional<QString> thumbnailHash;
        // When the selection asks for it as its fifth column: the last use as stored.
        QString lastUsedAt;
    };
    // The rows of a selection whose columns are rowid, id, searchRowID, thumbnailHash and, optionally,
    // lastUsedAt.
    static QList<DeletionTarget> fetchDeletionTargets(Connection& db, const QString& sql,
                                                      const QList<SqlValue>& arguments);
    // Sorted by row, each row once: the order tombstone works in, so that each of its chunks rewrites
    // neighbouring rows and pages instead of rows spread over the whole table (identifiers are random).
    static QList<DeletionTarget> inStorageOrder(QList<DeletionTarget> targets);
    // deleteItems for live rows in storage order.
    static QSet<QString> tombstone(Connection& db, const QList<DeletionTarget>& targets, const QDateTime& at);
    static QStringList collectGarbage(Connection& db, const QSet<QString>& candidates);
    // Tombstones the targets still live, unpinned (unless `includingPinned`) and last used no later than
    // `lastUsedCeiling`, a step of them per write transaction with the copies waiting let in between;
    // answers how many went. Stops with a cancellation after a step once stopLongWork() was called.
    qint64 deleteInSteps(const std::shared_ptr<Database>& db, const QList<DeletionTarget>& targets,
                         const QString& lastUsedCeiling, bool includingPinned, const QDateTime& at);
    // A clearing of the history under way, as noted in the file: the live items up to that row, last used
    // no later than that, go (the pinned ones too when asked), tombstoned at that time.
    struct ClearingMark {
        bool includingPinned = false;
        qint64 lastRowID = 0;
        QString lastUsedCeiling;
        QDateTime at;
        QByteArray encoded() const;
        static std::optional<ClearingMark> decoded(const SqlValue& value);
    };
    // Removes what the mark names in steps, then the mark.
    void clearInSteps(const std::shared_ptr<Database>& db, const ClearingMark& mark);
    // Throws a cancellation once stopLongWork() was called.
    void throwIfStopped() const;
    void removeBlobFiles(const QStringList& digests) const;
    // After a removal of many items: deleted rows are zeroed in place (secure_delete), but the full-text
    // index keeps a removed text's entries in its older segments until they are merged, and the
    // write-ahead log keeps every page as it was written until it is cut. Both are done here; a failure is
    // logged, the removal stands.
    void scrub() const;
    static void renameItem(Connection& db, const QUuid& itemID, const std::optional<QString>& title,
                           const QDateTime& at);
    static void pin(Connection& db, const QUuid& itemID, const QUuid& pinboardID, const QDateTime& at);

    std::optional<IngestResult> ingestOne(const CapturedClip& clip, bool plainTextOnly);
    QList<QueuedResult> ingestBurst(const QList<QueuedClip>& clips);
    // One clip on its way in (normalised, classified, its files written), for ingest and bursts.
    struct PendingClip;
    void lookUpTiff(PendingClip& pending) const;
    void analyse(PendingClip& pending) const;
    void rememberTiff(const PendingClip& pending) const;
    void prepareFiles(PendingClip& pending) const;
    // Bumps the live item with the clip's content or inserts the new item, in the caller's transaction.
    IngestResult store(Connection& db, PendingClip& pending) const;
    std::optional<IngestResult> storeQueued(Connection& db, PendingClip& pending) const;

    // Brings the live item with the content hash to the front under the clip's source. With
    // sameFormatsOnly, an item that holds other formats than the clip is left as it is (and none
    // answered): taking the clip's formats needs its files, written first.
    std::optional<QUuid> bump(Connection& db, const QString& contentHash, const CapturedClip& clip,
                              bool requireImage = false, bool sameFormatsOnly = false) const;
    // Whether the item's stored formats differ from the clip's flavors, in type, order or bytes.
    static bool holdsOtherFormats(Connection& db, const QUuid& itemID, const CapturedClip& clip);
    // A copy of the content an item holds takes the place of the item's formats: the same content
    // copied from another program comes with that program's formats, not the first one's.
    void replaceFormats(Connection& db, const QUuid& itemID, PendingClip& pending) const;
    // Writes back, from the clip's flavors, payload files of the item that have gone missing.
    void restorePayloadFiles(Connection& db, const QUuid& itemID, const CapturedClip& clip) const;
    void writeMissingBlobs(const QList<BlobRecord>& records, const CapturedClip& clip,
                           const std::optional<ThumbnailMaker::Result>& thumbnail) const;

    // The database and payload folder in use: the ones the store was made with or, once the file turned
    // out damaged, the in-memory ones that took their place. Each call answers the current ones, once the
    // schema steps of the file (if any) have ended; currentDatabase() does not wait for them.
    std::shared_ptr<Database> database() const;
    std::shared_ptr<Database> currentDatabase() const;
    BlobStore blobStore() const;
    // `reason` opens the log line: what became of the file.
    void fallBackToMemory(const Velmor::Error& error, const QString& reason = {});
    // Every observation fetches again.
    void refreshObservations() const;
    void track(std::weak_ptr<ObservationCore> observation) const;
    template <typename F>
    auto retryingInMemory(F&& work) -> decltype(work());
    // The file was found damaged on another thread while this thread's write was refused: that thread's
    // switch to memory waits for the ingest lock, which this thread holds, so it is made here.
    void fallBackIfDamaged(const Database& before);

    mutable std::mutex m_backingMutex; // guards the four below
    std::shared_ptr<Database> m_writer;
    BlobStore m_blobs;
    // The in-memory store's payload folder goes with it.
    bool m_removesBlobDirectory = false;
    // Kept open and never written: closing it is left to the end, when it keeps its log as it is.
    std::shared_ptr<Database> m_damaged;
    mutable std::vector<std::weak_ptr<ObservationCore>> m_observations; // under m_backingMutex
    std::mutex m_damageListenerMutex;
    DamageListener m_damageListener;
    // What ended the use of the file, once it has; under m_damageListenerMutex.
    std::shared_ptr<const Velmor::Error> m_fallBackError;
    QString m_deviceID;
    mutable TiffHashCache m_tiffHashCache;
    // Held by every ingest and by the switch to memory, so a copy is either in the held ones when the
    // switch takes them, or is stored after it, in memory. Recursive: a switch may start inside an ingest.
    std::recursive_mutex m_ingestMutex;
    // While the structure check of the file runs; none when it was checked before opening.
    std::shared_ptr<UnverifiedCopies> m_unverified;
    // The schema steps of a history file opened in the background; none when it needed none (or was
    // brought up to date before opening). Set before the store is shared, never replaced. Observations
    // hold it too.
    std::shared_ptr<SchemaUpgrade> m_upgrade;
    // The data folder; empty for a store in memory.
    QString m_directory;
    std::atomic<bool> m_longWorkStopped{false};
    // For tests: runs inside each write transaction of applyRetention and deleteAll, after its deletion.
    std::function<void(Connection&)> m_deletionStepDone;
    // For tests: runs inside each write transaction of purgeTombstones, after its deletion.
    std::function<void(Connection&)> m_purgeStepDone;
    // For tests: runs on the writer while reclaimFreeSpace writes the file anew, now and then.
    std::function<void()> m_rewriteProgress;
    // For tests: runs inside each write transaction of mergeSearchIndex, after its merge.
    std::function<void(Connection&)> m_searchMergeStepDone;
};

} // namespace Pellorin
