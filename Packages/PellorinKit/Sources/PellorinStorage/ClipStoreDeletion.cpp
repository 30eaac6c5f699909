#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/ChangeLog.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/Records.h"
#include "PellorinStorage/SearchIndex.h"
#include "PellorinStorage/SearchQuery.h"
#include "PellorinStorage/UseOrder.h"
#include "PellorinCore/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace Pellorin {

namespace {

// What a deletion needs of each item it selects.
const QString targetColumns = QStringLiteral("SELECT rowid, id, searchRowID, thumbnailHash");

// The sync_state row that notes a clearing of the history under way.
const QString clearingKey = QStringLiteral("clearingHistory");

// Only items on no pinboard go by retention or by clearing the history without the pinned ones.
const QString unpinnedCondition =
    QStringLiteral("id NOT IN (SELECT itemID FROM pinboard_entry WHERE deletedAt IS NULL)");

template <typename T>
QList<SqlValue> sqlValues(const QList<T>& values)
{
    QList<SqlValue> result;
    result.reserve(values.size());
    for (const T& value : values)
        result.append(value);
    return result;
}

// Identifiers from the first column; a value that is no identifier (never written by the store) is
// skipped with a log line rather than stopping a deletion.
QList<QUuid> fetchIDs(Connection& db, const QString& sql, const QList<SqlValue>& arguments)
{
    QList<QUuid> ids;
    db.forEachRow(sql, arguments, [&](const Row& row) {
        if (const auto id = SqlValue::decodeUuid(row.blob(0)))
            ids.append(*id);
        else
            PellorinLog::storage().error(QStringLiteral("Skipped a row whose identifier cannot be read"));
    });
    return ids;
}

QStringList fetchTexts(Connection& db, const QString& sql, const QList<SqlValue>& arguments)
{
    QStringList texts;
    db.forEachRow(sql, arguments, [&](const Row& row) { texts.append(row.text(0)); });
    return texts;
}

} // namespace

void ClipStore::markUsed(const QUuid& itemID, const QDateTime& at)
{
    database()->write([&](Connection& db) {
        db.execute(QStringLiteral("UPDATE clip_item SET lastUsedAt = ?, useCount = useCount + 1 "
                                  "WHERE id = ? AND deletedAt IS NULL"),
                   {at, itemID});
        const auto searchRow = db.fetchValue(
            QStringLiteral("SELECT searchRowID FROM clip_item WHERE id = ? AND deletedAt IS NULL"), {itemID});
        if (const auto* row = searchRow ? std::get_if<qint64>(&searchRow->storage()) : nullptr)
            UseOrder::markAfterUse(db, *row, at);
    });
}

void ClipStore::renameItem(Connection& db, const QUuid& itemID, const std::optional<QString>& title,
                           const QDateTime& at)
{
    std::optional<QString> trimmed;
    if (title && !title->trimmed().isEmpty())
        trimmed = title->trimmed();
    const auto record = ItemRecord::fetch(db, itemID);
    if (!record || record->deletedAt)
        return;
    if (record->searchRowID)
        SearchIndex::remove(db, {*record->searchRowID});
    db.execute(QStringLiteral("UPDATE clip_item SET title = ?, searchTitle = ?, modifiedAt = ? WHERE id = ?"),
               {trimmed, SearchIndex::storedTitle(trimmed), at, itemID});
    if (record->searchRowID)
        SearchIndex::add(db, *record->searchRowID);
    ChangeLog::write(db, Change::itemUpserted, ChangeLog::idText(itemID), at);
}

void ClipStore::rename(const QUuid& itemID, const std::optional<QString>& title, const QDateTime& at)
{
    database()->write([&](Connection& db) { renameItem(db, itemID, title, at); });
}

void ClipStore::deleteItems(const QList<QUuid>& itemIDs, const QDateTime& at)
{
    if (itemIDs.isEmpty())
        return;
    const QStringList orphans =
        database()->write([&](Connection& db) { return collectGarbage(db, deleteItems(db, itemIDs, at)); });
    removeBlobFiles(orphans);
}

void ClipStore::deleteAll(bool includingPinned, const QDateTime& at)
{
    // One an earlier run left unfinished goes first: it may take the pinned items this one keeps.
    finishClearingHistory();
    const std::shared_ptr<Database> db = database();
    // What is to go is written down before the first step, in its own transaction: a quit or a kill on
    // the way leaves the rest for the next start, which removes exactly what this one was to remove.
    const std::optional<ClearingMark> mark =
        db->write([&](Connection& connection) -> std::optional<ClearingMark> {
            std::optional<ClearingMark> made;
            connection.forEachRow(
                QStringLiteral("SELECT MAX(rowid), MAX(lastUsedAt) FROM clip_item WHERE deletedAt IS NULL"),
                {}, [&](const Row& row) {
                    if (!row.isNull(0) && !row.isNull(1))
                        made = ClearingMark{includingPinned, row.int64(0), row.text(1), at};
                });
            if (made)
                connection.execute(
                    QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)"),
                    {clearingKey, made->encoded()});
            return made;
        });
    if (mark)
        clearInSteps(db, *mark);
    scrub();
}

QByteArray ClipStore::ClearingMark::encoded() const
{
    return QStringList{QStringLiteral("1"), includingPinned ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(lastRowID), lastUsedCeiling, SqlValue::encodeDate(at)}
        .join(u'\n')
        .toUtf8();
}

std::optional<ClipStore::ClearingMark> ClipStore::ClearingMark::decoded(const SqlValue& value)
{
    const auto* bytes = std::get_if<QByteArray>(&value.storage());
    if (!bytes)
        return std::nullopt;
    const QStringList fields = QString::fromUtf8(*bytes).split(u'\n');
    if (fields.size() != 5 || fields[0] != QStringLiteral("1") ||
        (fields[1] != QStringLiteral("0") && fields[1] != QStringLiteral("1")))
        return std::nullopt;
    bool numeric = false;
    const qint64 row = fields[2].toLongLong(&numeric);
    const std::optional<QDateTime> at = SqlValue::decodeDate(fields[4]);
    if (!numeric || !at || fields[3].isEmpty())
        return std::nullopt;
    return ClearingMark{fields[1] == QStringLiteral("1"), row, fields[3], *at};
}

void ClipStore::finishClearingHistory()
{
    const std::shared_ptr<Database> db = database();
    const std::optional<SqlValue> stored = db->read([](Connection& connection) {
        return connection.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = ?"),
                                     {clearingKey});
    });
    if (!stored)
        return;
    const std::optional<ClearingMark> mark = ClearingMark::decoded(*stored);
    if (!mark) {
        PellorinLog::storage().error(QStringLiteral(
            "The note of an unfinished clearing of the history cannot be read; it is dropped"));
        db->write([](Connection& connection) {
            connection.execute(QStringLiteral("DELETE FROM sync_state WHERE key = ?"), {clearingKey});
        });
        return;
    }
    PellorinLog::storage().notice(
        QStringLiteral("Finishing the clearing of the history an earlier run began"));
    clearInSteps(db, *mark);
    scrub();
}

void ClipStore::clearInSteps(const std::shared_ptr<Database>& db, const ClearingMark& mark)
{
    QString sql = targetColumns + QStringLiteral(", lastUsedAt FROM clip_item WHERE deletedAt IS NULL "
                                                 "AND rowid <= ? AND lastUsedAt <= ?");
    if (!mark.includingPinned)
        sql += QStringLiteral(" AND ") + unpinnedCondition;
    const QList<DeletionTarget> targets = db->read([&](Connection& connection) {
        return fetchDeletionTargets(connection, sql, {mark.lastRowID, mark.lastUsedCeiling});
    });
    deleteInSteps(db, inStorageOrder(targets), mark.lastUsedCeiling, mark.includingPinned, mark.at);
    db->write([](Connection& connection) {
        connection.execute(QStringLiteral("DELETE FROM sync_state WHERE key = ?"), {clearingKey});
    });
}

qint64 ClipStore::deleteInSteps(const std::shared_ptr<Database>& db, const QList<DeletionTarget>& targets,
                                const QString& lastUsedCeiling, bool includingPinned, const QDateTime& at)
{
    // Each step checks its targets again: an item copied again or used since the selection (its last use
    // then later than any selected one's), pinned meanwhile or gone already is left alone.
    QString condition = QStringLiteral(" AND deletedAt IS NULL AND lastUsedAt <= ?");
    if (!includingPinned)
        condition += QStringLiteral(" AND ") + unpinnedCondition;
    qint64 removed = 0;
    for (const QList<DeletionTarget>& step : chunked(targets, deletionStepItems)) {
        throwIfStopped();
        // The rows were selected in this file: never applied to the history that took its place.
        if (currentDatabase() != db)
            throw Velmor::CancellationError();
        db->yieldToWaitingWriters();
        const auto [orphans, count] = db->write([&](Connection& connection) {
            QList<DeletionTarget> live;
            for (const QList<DeletionTarget>& chunk : chunked(step, inListChunkSize)) {
                QList<SqlValue> arguments;
                for (const DeletionTarget& target : chunk)
                    arguments.append(target.rowID);
                arguments.append(lastUsedCeiling);
                live +=
                    fetchDeletionTargets(connection,
                                         targetColumns + QStringLiteral(" FROM clip_item WHERE rowid IN (") +
                                             placeholders(chunk.size()) + u')' + condition,
                                         arguments);
            }
            const QStringList garbage = collectGarbage(connection, tombstone(connection, live, at));
            if (m_deletionStepDone)
                m_deletionStepDone(connection);
            return std::make_pair(garbage, qint64(live.size()));
        });
        removeBlobFiles(orphans);
        removed += count;
    }
    return removed;
}

void ClipStore::scrub() const
{
    const std::shared_ptr<Database> db = database();
    try {
        db->write([this](Connection& connection) {
            // Merging every segment of a big index takes seconds; the quit does not wait for it.
            sqlite3_progress_handler(
                connection.handle(), 1000,
                [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                const_cast<std::atomic<bool>*>(&m_longWorkStopped));
            try {
                connection.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts) VALUES ('optimize')"));
            } catch (...) {
                sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
                throw;
            }
            sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
        });
        if (!db->truncateLog())
            PellorinLog::storage().notice(
                QStringLiteral("The write-ahead log could not be cut after a removal: a reader was busy"));
    } catch (const Velmor::Error& error) {
        throwIfStopped();
        PellorinLog::storage().error(QStringLiteral("Scrubbing removed items from the files failed: ") +
                                     error.logDescription());
    }
}

qint64 ClipStore::applyRetention(RetentionPeriod period, std::optional<qint64> maxItems,
                                 std::optional<qint64> maxBytes, const QDateTime& now)
{
    const auto interval = RetentionPeriods::interval(period);
    const bool limitsItems = maxItems && *maxItems >= 1;
    const bool limitsBytes = maxBytes && *maxBytes >= 1;
    if (!interval && !limitsItems && !limitsBytes)
        return 0;

    // The selection reads one state of the history; the steps that tombstone it let copies in between.
    const std::shared_ptr<Database> db = database();
    QList<DeletionTarget> selected = db->read([&](Connection& connection) {
        // Equal last-use times are ordered by identifier, so which of several tied items go never
        // depends on the query plan.
        QList<DeletionTarget> targets;
        const QString columns = targetColumns + QStringLiteral(", lastUsedAt FROM clip_item");
        if (interval) {
            const QDateTime cutoff = now.addSecs(-qint64(interval->count()));
            targets += fetchDeletionTargets(
                connection,
                columns + QStringLiteral(" WHERE deletedAt IS NULL AND lastUsedAt < ? AND ") +
                    unpinnedCondition,
                {cutoff});
        }
        if (limitsItems) {
            targets += fetchDeletionTargets(
                connection,
                columns + QStringLiteral(" WHERE deletedAt IS NULL AND ") + unpinnedCondition +
                    QStringLiteral(" ORDER BY lastUsedAt DESC, id LIMIT -1 OFFSET ?"),
                {*maxItems});
        }
        if (limitsBytes) {
            targets += fetchDeletionTargets(
                connection,
                QStringLiteral(
                    "SELECT rowid, id, searchRowID, thumbnailHash, lastUsedAt FROM (SELECT rowid, id, "
                    "searchRowID, thumbnailHash, lastUsedAt, "
                    "SUM(byteSize) OVER (ORDER BY lastUsedAt DESC, id) AS runningTotal "
                    "FROM clip_item WHERE deletedAt IS NULL AND ") +
                    unpinnedCondition + QStringLiteral(") WHERE runningTotal > ?"),
                {*maxBytes});
        }
        return targets;
    });
    // An item selected by several limits goes, and counts, once.
    selected = inStorageOrder(std::move(selected));
    if (selected.isEmpty())
        return 0;
    QString ceiling;
    for (const DeletionTarget& target : std::as_const(selected))
        ceiling = std::max(ceiling, target.lastUsedAt);
    const qint64 removed = deleteInSteps(db, selected, ceiling, false, now);
    if (removed > 0)
        scrub();
    return removed;
}

void ClipStore::purgeTombstones(const QDateTime& olderThan)
{
    // A store opened after a long break can hold a hundred thousand old rows, a second or more of
    // deleting. They go a few thousand per transaction, and writers waiting meanwhile (copies made at
    // start above all) go between two of them instead of after the whole purge. Entries go before the
    // items and pinboards they point to, as they always did.
    static const QString statements[] = {
        QStringLiteral("DELETE FROM change_log WHERE rowid IN "
                       "(SELECT rowid FROM change_log WHERE changedAt < ? LIMIT ?)"),
        QStringLiteral("DELETE FROM pinboard_entry WHERE rowid IN (SELECT rowid FROM pinboard_entry "
                       "WHERE deletedAt IS NOT NULL AND deletedAt < ? LIMIT ?)"),
        QStringLiteral("DELETE FROM clip_item WHERE rowid IN "
                       "(SELECT rowid FROM clip_item WHERE deletedAt IS NOT NULL AND deletedAt < ? LIMIT ?)"),
        QStringLiteral("DELETE FROM pinboard WHERE rowid IN "
                       "(SELECT rowid FROM pinboard WHERE deletedAt IS NOT NULL AND deletedAt < ? LIMIT ?)"),
    };
    for (const QString& sql : statements) {
        for (;;) {
            throwIfStopped();
            const std::shared_ptr<Database> db = database();
            db->yieldToWaitingWriters();
            const int deleted = db->write([&](Connection& connection) {
                connection.execute(sql, {olderThan, purgeStepRows});
                const int changes = connection.changes();
                if (m_purgeStepDone)
                    m_purgeStepDone(connection);
                return changes;
            });
            if (deleted < purgeStepRows)
                break;
        }
    }
}

QList<ClipStore::DeletionTarget> ClipStore::fetchDeletionTargets(Connection& db, const QString& sql,
                                                                 const QList<SqlValue>& arguments)
{
    QList<DeletionTarget> targets;
    db.forEachRow(sql, arguments, [&](const Row& row) {
        const auto id = SqlValue::decodeUuid(row.blob(1));
        if (!id) {
            PellorinLog::storage().error(QStringLiteral("Skipped a row whose identifier cannot be read"));
            return;
        }
        DeletionTarget target;
        target.rowID = row.int64(0);
        target.id = *id;
        if (!row.isNull(2))
            target.searchRowID = row.int64(2);
        if (!row.isNull(3))
            target.thumbnailHash = row.text(3);
        if (row.columnCount() > 4)
            target.lastUsedAt = row.text(4);
        targets.append(target);
    });
    return targets;
}

QSet<QString> ClipStore::deleteItems(Connection& db, const QList<QUuid>& itemIDs, const QDateTime& at)
{
    // The "+" keeps the planner on the primary key: through the deletedAt index it would walk every
    // live item for each chunk.
    QList<DeletionTarget> live;
    for (const QList<QUuid>& chunk : chunked(itemIDs, inListChunkSize)) {
        live += fetchDeletionTargets(
            db,
            targetColumns + QStringLiteral(" FROM clip_item WHERE +deletedAt IS NULL AND id IN (") +
                placeholders(chunk.size()) + u')',
            sqlValues(chunk));
    }
    // An identifier given twice goes once.
    return tombstone(db, inStorageOrder(std::move(live)), at);
}

QList<ClipStore::DeletionTarget> ClipStore::inStorageOrder(QList<DeletionTarget> targets)
{
    std::sort(targets.begin(), targets.end(),
              [](const DeletionTarget& a, const DeletionTarget& b) { return a.rowID < b.rowID; });
    targets.erase(
        std::unique(targets.begin(), targets.end(),
                    [](const DeletionTarget& a, const DeletionTarget& b) { return a.rowID == b.rowID; }),
        targets.end());
    return targets;
}

QSet<QString> ClipStore::tombstone(Connection& db, const QList<DeletionTarget>& targets, const QDateTime& at)
{
    // Statement by statement over all chunks rather than chunk by chunk: each statement then sweeps
    // through its own table and indexes while their pages are still in the cache, instead of having
    // them pushed out between two chunks by the others (the full-text rows of long texts above all).
    QSet<QString> candidates;
    const QList<QList<DeletionTarget>> chunks = chunked(targets, inListChunkSize);
    const auto in = [](const QList<DeletionTarget>& chunk) {
        return u'(' + placeholders(chunk.size()) + u')';
    };
    const auto ids = [](const QList<DeletionTarget>& chunk) {
        QList<SqlValue> values;
        for (const DeletionTarget& target : chunk)
            values.append(target.id);
        return values;
    };
    // Out of the index first, while the items still show the texts it was made of.
    QList<SqlValue> searchRowIDs;
    for (const DeletionTarget& target : targets) {
        if (target.searchRowID)
            searchRowIDs.append(*target.searchRowID);
    }
    SearchIndex::remove(db, searchRowIDs);
    for (const QList<DeletionTarget>& chunk : chunks) {
        QList<SqlValue> rowIDs;
        for (const DeletionTarget& target : chunk) {
            rowIDs.append(target.rowID);
            if (target.thumbnailHash)
                candidates.insert(*target.thumbnailHash);
        }
        db.execute(QStringLiteral(
                       "UPDATE clip_item SET deletedAt = ?, modifiedAt = ?, title = NULL, previewText = '', "
                       "contentHash = '', textLength = NULL, sourceAppName = NULL, sourceAppBundleID = NULL, "
                       "thumbnailHash = NULL, searchRowID = NULL, searchTitle = NULL, searchBody = NULL "
                       "WHERE rowid IN ") +
                       in(chunk),
                   QList<SqlValue>{at, at} + rowIDs);
    }
    for (const QList<DeletionTarget>& chunk : chunks) {
        db.forEachRow(QStringLiteral("DELETE FROM clip_representation WHERE itemID IN ") + in(chunk) +
                          QStringLiteral(" RETURNING blobHash"),
                      ids(chunk), [&](const Row& row) {
                          if (!row.isNull(0))
                              candidates.insert(row.text(0));
                      });
    }
    for (const QList<DeletionTarget>& chunk : chunks) {
        QStringList entryLogIDs;
        for (const QUuid& entry :
             fetchIDs(db,
                      QStringLiteral("UPDATE pinboard_entry SET deletedAt = ?, modifiedAt = ? "
                                     "WHERE deletedAt IS NULL AND itemID IN ") +
                          in(chunk) + QStringLiteral(" RETURNING id"),
                      QList<SqlValue>{at, at} + ids(chunk)))
            entryLogIDs.append(ChangeLog::idText(entry));
        QStringList itemLogIDs;
        for (const DeletionTarget& target : chunk)
            itemLogIDs.append(ChangeLog::idText(target.id));
        ChangeLog::write(db, Change::pinboardEntryDeleted, entryLogIDs, at);
        ChangeLog::write(db, Change::itemDeleted, itemLogIDs, at);
    }
    return candidates;
}

QStringList ClipStore::collectGarbage(Connection& db, const QSet<QString>& candidates)
{
    QStringList collected;
    for (const QStringList& chunk :
         chunked(QStringList(candidates.cbegin(), candidates.cend()), inListChunkSize)) {
        collected += fetchTexts(
            db,
            QStringLiteral("SELECT hash FROM blob\nWHERE hash IN (") + placeholders(chunk.size()) +
                QStringLiteral(
                    ")\n  AND NOT EXISTS (SELECT 1 FROM clip_representation r WHERE r.blobHash = blob.hash)"
                    "\n  AND NOT EXISTS (SELECT 1 FROM clip_item i WHERE i.thumbnailHash = blob.hash AND "
                    "i.deletedAt IS NULL)"),
            sqlValues(chunk));
    }
    for (const QStringList& chunk : chunked(collected, inListChunkSize))
        db.execute(QStringLiteral("DELETE FROM blob WHERE hash IN (") + placeholders(chunk.size()) + u')',
                   sqlValues(chunk));
    return collected;
}

} // namespace Pellorin
