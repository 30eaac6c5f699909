#include "PellorinStorage/SearchIndex.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/SearchFolding.h"

namespace Pellorin::SearchIndex {

// As the view clip_search reads it: a text cut for its preview at 2,000 characters is read whole from its
// plain text, when that is kept in the database.
const QString previewIsCutExpression = QStringLiteral("clip_item.textLength > 2000");
const QString wholeTextExpression = QStringLiteral(
    "(SELECT CAST(r.inlineData AS TEXT) FROM clip_representation r WHERE r.itemID = clip_item.id AND "
    "r.type = 'public.utf8-plain-text' ORDER BY r.sortIndex LIMIT 1)");

qint64 nextRowID(Connection& db)
{
    // Bare, so that SQLite reads the maximum off the end of the searchRowID index.
    const auto highest = db.fetchValue(QStringLiteral("SELECT max(searchRowID) FROM clip_item"));
    const auto* value = highest ? std::get_if<qint64>(&highest->storage()) : nullptr;
    return value ? *value + 1 : 1;
}

namespace {

// Indexes the row as clip_search shows it, with the body `body` where given, and answers the values it
// indexed; none when the item has no search row.
QList<SqlValue> insertShown(Connection& db, qint64 rowID, const std::optional<QString>& body)
{
    // Read first and written as one row of values: an INSERT ... SELECT into the index runs under a
    // statement savepoint, and the index writes out everything it holds at each savepoint, so every copy
    // of a burst would have cost a segment of its own and the merging of it.
    QList<SqlValue> values;
    db.forEachRow(QStringLiteral("SELECT searchRowID, itemID, title, body, appName FROM clip_search "
                                 "WHERE searchRowID = ?"),
                  {rowID}, [&](const Row& row) {
                      if (values.isEmpty()) {
                          for (int column = 0; column < 5; ++column)
                              values.append(row.value(column));
                      }
                  });
    if (values.isEmpty())
        return values;
    // The padding the view adds: two spaces.
    if (body && values[3] != SqlValue(*body + QStringLiteral("  "))) {
        db.execute(QStringLiteral("UPDATE clip_item SET searchBody = ? WHERE searchRowID = ?"),
                   {*body, rowID});
        values[3] = SqlValue(*body + QStringLiteral("  "));
    }
    db.execute(
        QStringLiteral("INSERT INTO clip_fts (rowid, itemID, title, body, appName) VALUES (?, ?, ?, ?, ?)"),
        values);
    return values;
}

} // namespace

void add(Connection& db, qint64 rowID, const std::optional<QString>& body)
{
    const QList<SqlValue> values = insertShown(db, rowID, body);
    if (values.isEmpty())
        return;
    // Only the index that walks one kind other than plain text holds signatures; an item whose kind
    // changes to one of those afterwards keeps none until its texts change, which only costs its row read.
    // Found by its identifier, which names one row at most: SQLite then writes it without a statement
    // savepoint, at which the full-text index would write out what it holds of a burst.
    db.execute(QStringLiteral("UPDATE clip_item SET searchSignature = pellorin_search_signature(?, ?, ?) "
                              "WHERE id = ? AND kind <> 'text'"),
               {values[2], values[3], values[4], values[1]});
}

void addUnsigned(Connection& db, qint64 rowID)
{
    insertShown(db, rowID, std::nullopt);
}

void remove(Connection& db, const QList<SqlValue>& rowIDs)
{
    for (const QList<SqlValue>& chunk : chunked(rowIDs, inListChunkSize))
        db.execute(QStringLiteral("DELETE FROM clip_fts WHERE rowid IN (") + placeholders(chunk.size()) +
                       u')',
                   chunk);
}

std::optional<QString> storedTitle(const std::optional<QString>& title)
{
    if (!title)
        return std::nullopt;
    const QString folded = SearchFolding::normalize(*title);
    if (folded == *title)
        return std::nullopt;
    return folded;
}

} // namespace Pellorin::SearchIndex
