#pragma once

#include "PellorinCore/RetentionPeriod.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace Pellorin {

// The long and the background work on the history: clearing and retention, the purge of old tombstones,
// the files and space the store leaves behind, its indexes, and the quit path's stop. A view of the one
// store.
class ClipMaintenance {
public:
    // When it returns, no text of the removed items is left in any file of the store.
    virtual void deleteAll(bool includingPinned, const QDateTime& at) = 0;
    // Tombstones the unpinned items beyond the age, count and size limits (absent or below 1: no
    // limit) and answers how many went. Ties in last use are broken by identifier, so a run over the
    // same state always picks the same items. Scrubs what went, as deleteAll does.
    virtual qint64 applyRetention(RetentionPeriod period, std::optional<qint64> maxItems,
                                  std::optional<qint64> maxBytes, const QDateTime& now) = 0;
    // Deletes for good change-log rows, tombstones and removed pinboard entries older than the time.
    virtual void purgeTombstones(const QDateTime& olderThan) = 0;
    // A clearing of the history that an earlier run began and did not end (deleteAll) is ended: the
    // items it was to remove go, those copied or used since stay. Nothing to do answers at once.
    virtual void finishClearingHistory() = 0;
    // Makes again, as the schema defines them, the indexes of the history that are missing from the file
    // (dropped by another program, say); answers their names. Each is logged.
    virtual QStringList restoreMissingIndexes() = 0;
    // The quit path: long work (retention, clearing the history, the purge, merging the search index,
    // giving space back, waiting for the file's check to run such work) stops at its next step with a
    // cancellation, each step done committed; the next pass or start goes on from there. Copies and
    // short writes are not affected.
    virtual void stopLongWork() = 0;
    virtual bool isLongWorkStopped() const = 0;
    // Removes payload files that have no record and were last modified before the time; answers the
    // number removed or attempted.
    virtual qint64 sweepOrphanFiles(const QDateTime& olderThan) const = 0;
    // Gives the database file's free pages back to the file system, a few at a time with the copies
    // waiting meanwhile let in between. A file made without the means to (before it was the default) is
    // first written anew once, when it has much to give back; that stops as soon as a copy waits, and is
    // tried again at the next call. Answers whether the file holds no free page any more.
    virtual bool reclaimFreeSpace() = 0;
    // Merges the full-text index's segments by its own rule (a merge left half done, a level holding
    // several segments), a few dozen pages per write transaction with the copies waiting meanwhile let in
    // between, until the rule finds nothing to merge. Answers the number of steps that merged.
    virtual int mergeSearchIndex() = 0;

    // Returns once the structure check of a file opened in the background has answered (at once when
    // there is none, or after a switch to memory), any damage it found already handed on.
    virtual void awaitFileCheck() const = 0;
    // Gives back what the database keeps cached in memory (while nobody reads, for a while).
    virtual void releaseMemory() const = 0;
    // Gives back the writer's cache alone: after a pass that read much of the file to change it, the
    // pages it holds are of no use to the next copy.
    virtual void releaseWriterMemory() const = 0;

protected:
    ClipMaintenance() = default;
    ClipMaintenance(const ClipMaintenance&) = default;
    ClipMaintenance& operator=(const ClipMaintenance&) = default;
    ~ClipMaintenance() = default;
};

} // namespace Pellorin
