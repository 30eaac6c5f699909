#include "PellorinStorage/UseOrder.h"

#include "PellorinStorage/Database/Connection.h"

namespace Pellorin::UseOrder {

namespace {

// Items marked one statement each, at most.
constexpr qint64 rowByRow = 64;

} // namespace

void markAfterUse(Connection& db, qint64 searchRow, const QDateTime& usedAt)
{
    // On the index in order of use: the items used at or after a time of use that is now are those used at
    // the same moment, or none. The item itself is among them.
    const QString outOfOrder = QStringLiteral(
        "FROM clip_item INDEXED BY clip_item_on_deletedAt_lastUsedAt_searchRowID WHERE deletedAt IS NULL AND "
        "lastUsedAt >= ?1 AND searchRowID <= ?2 AND usedOutOfOrder = 0 AND (searchRowID < ?2 OR ?2 < (SELECT "
        "max(searchRowID) FROM clip_item))");
    QList<qint64> items;
    db.forEachRow(QStringLiteral("SELECT rowid ") + outOfOrder + QStringLiteral(" LIMIT ?3"),
                  {usedAt, searchRow, rowByRow + 1}, [&](const Row& row) { items.append(row.int64(0)); });
    // One row a statement: one that may change several runs under a statement savepoint, and the full-text
    // index writes out the rows it holds at each, so each copy of a burst would leave a segment of its own.
    // A clock set far back puts many items out of order at once, marked by one statement.
    if (items.size() > rowByRow) {
        db.execute(QStringLiteral("UPDATE clip_item SET usedOutOfOrder = 1 WHERE rowid IN (SELECT rowid ") +
                       outOfOrder + u')',
                   {usedAt, searchRow});
        return;
    }
    for (const qint64 item : items)
        db.execute(QStringLiteral("UPDATE clip_item SET usedOutOfOrder = 1 WHERE rowid = ?"), {item});
}

} // namespace Pellorin::UseOrder
