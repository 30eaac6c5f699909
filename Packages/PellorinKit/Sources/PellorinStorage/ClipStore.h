#pragma once

#include "PellorinStorage/BlobStore.h"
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
class ClipStore {
public:
    struct Statistics {
        qint64 itemCount = 0;  // live items
        qint64 totalBytes = 0; // sum of their byteSize
        // The store's files as they take up space (bytesOnDisk()); statistics() leaves it 0, since it walks
        // the payload folder.
        qint64 bytesOnDisk = 0;
        bool operator==(const Statistics&) const = default;
    };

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
    ~ClipStore();

    Statistics statistics() const;
    // What the store takes up on disk: the database file, its write-ahead log and shared-memory file, and
    // the payload folder (of a store in memory, the payload folder alone).
    qint64 bytesOnDisk() const;
    // Gives back what the database keeps cached in memory (while nobody reads, for a while).
    void releaseMemory() const;
    // Gives back the writer's cache alone: after a pass that read much of the file to change it, the
    // pages it holds are of no use to the next copy.
    void releaseWriterMemory() const;

    // A store on disk whose database file turns out to be damaged while it runs (any statement meets
    // SQLite's "malformed" or "not a database") goes on in memory, as if the file could not have been
    // opened: from then on it keeps its history in an in-memory database and a private payload folder,
    // and the damaged file is never written again. Observations carry on there. The listener is called
    // once, on the thread of the operation that met the damage, after the switch, with the error that
    // showed it (or at once, on the caller's thread, when it is set after the switch); the owner tells the
    // user. A copy that met the damage is stored in memory.
    using DamageListener = std::function<void(const Velmor::Error& error)>;
    void setDamageListener(DamageListener listener);
    // Whether the store went on in memory after meeting a damaged file.
    bool isFallenBackToMemory() const;
    // Returns once the structure check of a file opened in the background has answered (at once when
    // there is none, or after a switch to memory), any damage it found already handed on.
    void awaitFileCheck() const;

    // Whether the schema steps of a history file opened in the background still run. Meanwhile copies
    // and every other call that reads or writes the history wait for them to end, on their own thread;
    // appRules() answers at once (the rules' table is the same in every version), and observations
    // answer an empty value until the steps end, then the history's. Steps that fail leave the store in
    // memory, as a damaged file does (the damage listener is told).
    bool isUpgrading() const { return m_upgrade && m_upgrade->isRunning(); }
    // Returns once no schema step runs; throws a cancellation when they were stopped.
    void awaitUpgrade() const;
    // The quit path: steps still running get up to `limit` to end, then are stopped where they are (the
    // step under way rolled back; the next opening goes on from there). Every call that waited for them,
    // or comes later, then fails with a cancellation.
    void finishUpgrade(std::chrono::milliseconds limit);
    // Whether the steps were stopped by finishUpgrade: no copy can be stored by this run any more.
    bool isUpgradeStopped() const
    {
        return m_upgrade && m_upgrade->outcome() == SchemaUpgrade::Outcome::stopped;
    }

    // MARK: Ingest

    struct IngestResult {
        enum class Kind { inserted, updated };
        Kind kind = Kind::inserted;
        QUuid id;

        static IngestResult inserted(const QUuid& id) { return {Kind::inserted, id}; }
        static IngestResult updated(const QUuid& id) { return {Kind::updated, id}; }
        const QUuid& itemID() const { return id; }
        bool operator==(const IngestResult&) const = default;
    };

    // Normalises, classifies and stores one captured clip, or makes the live item with the same
    // content the most recently used one. Absent when the clip holds nothing worth storing.
    std::optional<IngestResult> ingest(const CapturedClip& clip, bool plainTextOnly);

    // A captured clip waiting to be stored.
    struct QueuedClip {
        CapturedClip clip;
        bool plainTextOnly = false;
    };
    // What became of one queued clip: what ingest would have answered for it alone, or the error that
    // kept it out (then nothing of it was stored).
    struct QueuedResult {
        std::optional<IngestResult> result;
        std::exception_ptr error;
    };
    // Stores clips that queued up while the store was busy in one transaction, in their order, each with
    // the result it would have had alone (duplicates among them and with the history bump as one by one).
    // A clip that fails is taken back alone; a failing commit fails them all.
    QList<QueuedResult> ingest(const QList<QueuedClip>& clips);
    // Keeps copies that cannot be stored by this run (its schema steps were stopped) in a private file of
    // the data folder, after those kept already; the next start stores them first (storeKeptCopies).
    // Answers how many were kept (those beyond the file's limit are not). Throws FileError when none could
    // be; a store in memory keeps none.
    qsizetype keepForNextStart(const QList<QueuedClip>& clips);
    // Stores the copies an earlier run kept, in their order, once the schema steps have ended, and removes
    // their file; answers how many were stored. Call before any new copy is stored. Throws a cancellation
    // when the steps were stopped (the copies stay kept). Into a history that went on in memory they are
    // not stored: they stay kept for a start with a sound file.
    qsizetype storeKeptCopies();

    // MARK: Reading

    template <typename T>
    using ValueHandler = std::function<void(const T&)>;
    using ErrorHandler = std::function<void(const Velmor::Error&)>;

    // The item with that identifier, live or tombstoned.
    std::optional<ClipItem> item(const QUuid& id) const;
    QList<ClipItem> items(const ClipQuery& query) const;
    // The live result of the query: first value, then each changed one, on receiver's thread.
    std::unique_ptr<Observation> itemsStream(const ClipQuery& query, QObject* receiver,
                                             ValueHandler<QList<ClipItem>> onValue,
                                             ErrorHandler onError = {}) const;
    QList<ClipRepresentation> representations(const QUuid& itemID) const;
    std::optional<ClipRepresentation> representation(const QUuid& itemID,
                                                     const QStringList& preferring) const;
    std::optional<QString> plainText(const QUuid& itemID) const;
    QString joinedPlainText(const QList<QUuid>& itemIDs) const;
    QStringList representationTypes(const QUuid& itemID) const;
    QList<QUrl> fileURLs(const QUuid& itemID) const;
    QList<ClipItem> recentlyDeleted(const QDateTime& since) const;
    // The bytes of a payload file by name; absent for any failure, silently.
    std::optional<QByteArray> blobData(const QString& name) const;

    // MARK: Application rules

    // All rules, ordered by application name (byte order).
    QList<AppRule> appRules() const;
    void setAppRule(const AppRule& rule, const QDateTime& at);
    void removeAppRule(const QString& bundleID, const QDateTime& at);

    // MARK: Typed text, edits, deletion, retention and pinboards

    // Text the user typed, stored like a copy of it (an equal live item is bumped instead); then titled
    // unless it has a title already, and pinned. Absent when the text is nothing worth storing.
    std::optional<QUuid> addText(const QString& text, const std::optional<QString>& title,
                                 const std::optional<QUuid>& pinboardID, const QDateTime& at);
    // Replaces a live item's content with the text; a missing or tombstoned item is left alone.
    void updateText(const QUuid& itemID, const QString& text, const QDateTime& at);
    // Turns a file item that holds one file URL into an image item showing the file's image.
    bool attachImage(const QByteArray& image, const QString& type, const QUuid& fileItemID,
                     const QDateTime& at);
    // Gives a file item without a preview this finished thumbnail, stored as it is.
    bool setThumbnail(const QByteArray& thumbnail, const QUuid& fileItemID, const QDateTime& at);

    // Records a use of a live item; writes no change-log row.
    void markUsed(const QUuid& itemID, const QDateTime& at);
    // Sets the trimmed title; an empty or absent one clears it.
    void rename(const QUuid& itemID, const std::optional<QString>& title, const QDateTime& at);
    // Tombstones the live items among the identifiers; their unused payload files go after the commit.
    void deleteItems(const QList<QUuid>& itemIDs, const QDateTime& at);
    // When it returns, no text of the removed items is left in any file of the store (see scrub()).
    void deleteAll(bool includingPinned, const QDateTime& at);
    // Tombstones the unpinned items beyond the age, count and size limits (absent or below 1: no
    // limit) and answers how many went. Ties in last use are broken by identifier, so a run over the
    // same state always picks the same items. Scrubs what went, as deleteAll does.
    qint64 applyRetention(RetentionPeriod period, std::optional<qint64> maxItems,
                          std::optional<qint64> maxBytes, const QDateTime& now);
    // Deletes for good change-log rows, tombstones and removed pinboard entries older than the time.
    void purgeTombstones(const QDateTime& olderThan);
    // A clearing of the history that an earlier run began and did not end (deleteAll) is ended: the
    // items it was to remove go, those copied or used since stay. Nothing to do answers at once.
    void finishClearingHistory();
    // Makes again, as the schema defines them, the indexes of the history that are missing from the file
    // (dropped by another program, say); answers their names. Each is logged.
    QStringList restoreMissingIndexes();
    // The quit path: long work (retention, clearing the history, the purge, merging the search index,
    // giving space back, waiting for the file's check to run such work) stops at its next step with a
    // cancellation, each step done committed; the next pass or start goes on from there. Copies and
    // short writes are not affected.
    void stopLongWork() { m_longWorkStopped.store(true); }
    bool isLongWorkStopped() const { return m_longWorkStopped.load(); }
    // Removes payload files that have no record and were last modified before the time; answers the
    // number removed or attempted.
    qint64 sweepOrphanFiles(const QDateTime& olderThan) const;
    // Gives the database file's free pages back to the file system, a few at a time with the copies
    // waiting meanwhile let in between. A file made without the means to (before it was the default) is
    // first written anew once, when it has much to give back; that stops as soon as a copy waits, and is
    // tried again at the next call. Answers whether the file holds no free page any more.
    bool reclaimFreeSpace();
    // Merges the full-text index's segments by its own rule (a merge left half done, a level holding
    // several segments), a few dozen pages per write transaction with the copies waiting meanwhile let in
    // between, until the rule finds nothing to merge. Answers the number of steps that merged.
    int mergeSearchIndex();

    // The live pinboards, in their order.
    QList<Pinboard> pinboards() const;
    std::unique_ptr<Observation> pinboardsStream(QObject* receiver, ValueHandler<QList<Pinboard>> onValue,
                                                 ErrorHandler onError = {}) const;
    Pinboard createPinboard(const QString& name, const std::optional<QString>& colorHex, const QDateTime& at);
    void updatePinboard(const QUuid& pinboardID, const std::optional<QString>& name,
                        const std::optional<QString>& colorHex, const QDateTime& at);
    void deletePinboard(const QUuid& pinboardID, const QDateTime& at);
    // Pins the item at the front of the pinboard; nothing happens when either is not live.
    void add(const QUuid& itemID, const QUuid& pinboardID, const QDateTime& at);
    void remove(const QUuid& itemID, const QUuid& pinboardID, const QDateTime& at);
    // For every item with a live pinboard entry: the pinboards it is on.
    using PinnedItems = QHash<QUuid, QSet<QUuid>>;
    std::unique_ptr<Observation> pinnedItemsStream(QObject* receiver, ValueHandler<PinnedItems> onValue,
                                                   ErrorHandler onError = {}) const;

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
