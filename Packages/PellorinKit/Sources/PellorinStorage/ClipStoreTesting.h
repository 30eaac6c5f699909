#pragma once

#include "PellorinStorage/ClipStore.h"

#include <memory>
#include <utility>

namespace Pellorin {

// The store's tests and benchmarks reach past its API through here, and only they: its database
// connections, payload folder and caches, for setting up and looking at states the API cannot make.
struct ClipStoreTesting {
    static constexpr qint64 inlineLimit = ClipStore::inlineLimit;
    static Database& writer(const ClipStore& store) { return store.writer(); }
    static BlobStore blobs(const ClipStore& store) { return store.blobs(); }
    static TiffHashCache& tiffHashCache(const ClipStore& store) { return store.tiffHashCache(); }
    static const QString& deviceID(const ClipStore& store) { return store.deviceID(); }
    static Database::Configuration configuration() { return ClipStore::configuration(); }
    static constexpr qint64 unverifiedBudget = ClipStore::unverifiedBudget;
    static constexpr qint64 purgeStepRows = ClipStore::purgeStepRows;
    // Runs `stepDone` inside each write transaction of the next purges, after its deletion.
    static void onPurgeStep(ClipStore& store, std::function<void(Connection&)> stepDone)
    {
        store.m_purgeStepDone = std::move(stepDone);
    }
    static constexpr qsizetype deletionStepItems = ClipStore::deletionStepItems;
    // Runs `stepDone` inside each write transaction of the next retention passes and clearings, after its
    // deletion.
    static void onDeletionStep(ClipStore& store, std::function<void(Connection&)> stepDone)
    {
        store.m_deletionStepDone = std::move(stepDone);
    }
    // Runs `progress` on the writer now and then while reclaimFreeSpace writes the file anew.
    static void onRewriteProgress(ClipStore& store, std::function<void()> progress)
    {
        store.m_rewriteProgress = std::move(progress);
    }
    // Runs `stepDone` inside each write transaction of the next search-index merges, after its merge.
    static void onSearchMergeStep(ClipStore& store, std::function<void(Connection&)> stepDone)
    {
        store.m_searchMergeStepDone = std::move(stepDone);
    }
    // A store checked in the background, whose check first runs `checkStarting` on its thread; a file of
    // `idleCheckFromBytes` or more is checked at idle priority.
    static std::shared_ptr<ClipStore>
    openCheckingInBackground(const QString& directory, std::function<void()> checkStarting,
                             qint64 idleCheckFromBytes = ClipStore::idleCheckFromBytes)
    {
        return ClipStore::open(directory, QStringLiteral("dev"), ClipStore::Verification::inBackground,
                               ClipStore::OpeningHooks{std::move(checkStarting), {}, idleCheckFromBytes});
    }
    // A store opened as the program opens it, whose schema steps, if it runs any in the background, first
    // run `stepStarting` with the step's identifier on their thread.
    static std::shared_ptr<ClipStore>
    openUpgradingInBackground(const QString& directory, std::function<void(const QString&)> stepStarting)
    {
        return ClipStore::open(directory, QStringLiteral("dev"), ClipStore::Verification::inBackground,
                               ClipStore::OpeningHooks{{}, std::move(stepStarting)});
    }
    // Whether the store's schema steps were asked to stop.
    static bool isUpgradeStopping(const ClipStore& store)
    {
        return store.m_upgrade && store.m_upgrade->isStopRequested();
    }
    // Turns the full-text index of a current file back into that of the seventh schema version (its view,
    // its index with the places of its trigrams, each folded body an item's own where it differs from the
    // preview), as a store of that version wrote it, and forgets the two steps after it. `db` is opened
    // with configuration(). Building the index again takes about a minute at a million items.
    static void turnSearchBackToSeventhVersion(Database& db)
    {
        const QString derived = QStringLiteral(
            "pellorin_fold(CASE WHEN clip_item.textLength > 2000 THEN (SELECT CAST(r.inlineData AS TEXT) "
            "FROM "
            "clip_representation r WHERE r.itemID = clip_item.id AND r.type = 'public.utf8-plain-text' ORDER "
            "BY r.sortIndex LIMIT 1) ELSE clip_item.previewText END)");
        db.write([&](Connection& c) {
            c.execute(QStringLiteral("UPDATE clip_item SET searchBody = %1 WHERE searchRowID IS NOT NULL AND "
                                     "searchBody IS NULL AND %1 IS NOT previewText")
                          .arg(derived));
            for (const char* statement : {
                     "DELETE FROM vorl_migrations WHERE identifier IN ('v8-search-rows-without-places', "
                     "'v9-search-body-from-item-texts')",
                     "DROP TABLE clip_fts_instances",
                     "DROP TABLE clip_fts",
                     "DROP VIEW clip_search",
                     "CREATE VIEW clip_search AS SELECT searchRowID, id AS itemID,\n"
                     "    coalesce(searchTitle, title, '') || '  ' AS title,\n"
                     "    coalesce(searchBody, previewText) || '  ' AS body,\n"
                     "    coalesce(sourceAppName, '') || '  ' AS appName\n"
                     "FROM clip_item WHERE searchRowID IS NOT NULL",
                     "CREATE VIRTUAL TABLE clip_fts USING fts5(\n"
                     "    itemID UNINDEXED, title, body, appName,\n"
                     "    content = 'clip_search', content_rowid = 'searchRowID', columnsize = 0,\n"
                     "    tokenize = 'trigram'\n"
                     ")",
                     "CREATE VIRTUAL TABLE clip_fts_instances USING fts5vocab(clip_fts, instance)",
                     "INSERT INTO clip_fts (clip_fts, rank) VALUES ('automerge', 16)",
                     "INSERT INTO clip_fts (clip_fts, rank) VALUES ('crisismerge', 32)",
                     "INSERT INTO clip_fts (clip_fts) VALUES ('rebuild')",
                 })
                c.execute(QString::fromUtf8(statement));
        });
    }
    template <typename T>
    static std::unique_ptr<Observation>
    observe(const ClipStore& store, QSet<QString> tables, std::function<T(Connection&)> fetch,
            QObject* receiver, ClipStore::ValueHandler<T> onValue, ClipStore::ErrorHandler onError)
    {
        return store.observe<T>(std::move(tables), std::move(fetch), receiver, std::move(onValue),
                                std::move(onError));
    }
};

} // namespace Pellorin
