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
    // A store checked in the background, whose check first runs `checkStarting` on its thread.
    static std::shared_ptr<ClipStore> openCheckingInBackground(const QString& directory,
                                                               std::function<void()> checkStarting)
    {
        return ClipStore::open(directory, QStringLiteral("dev"), ClipStore::Verification::inBackground,
                               std::move(checkStarting));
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
