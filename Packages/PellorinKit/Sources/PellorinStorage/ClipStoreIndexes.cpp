#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Schema.h"
#include "PellorinCore/Log.h"

#include <QRegularExpression>

#include <utility>

namespace Pellorin {

namespace {

using IndexDefinitions = QList<std::pair<QString, QString>>;

IndexDefinitions indexDefinitions(Connection& db)
{
    IndexDefinitions indexes;
    db.forEachRow(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                       "ORDER BY name"),
        {}, [&](const Row& row) {
            indexes.append({row.text(0), row.text(1)});
        });
    return indexes;
}

// The statement made with IF NOT EXISTS. SQLite stores every index's statement in one form, "CREATE INDEX"
// or "CREATE UNIQUE INDEX" and then the name.
QString ifNotExists(QString sql)
{
    static const QRegularExpression head(QStringLiteral("^(CREATE (?:UNIQUE )?INDEX) "));
    return sql.replace(head, QStringLiteral("\\1 IF NOT EXISTS "));
}

} // namespace

QStringList ClipStore::restoreMissingIndexes()
{
    // The indexes of a history made now by the same steps: what the file's own should be.
    static const IndexDefinitions expected = [] {
        const std::shared_ptr<Database> reference = Database::openInMemory(configuration());
        Schema::migrator().migrate(*reference);
        return reference->read([](Connection& db) { return indexDefinitions(db); });
    }();
    const std::shared_ptr<Database> db = database();
    QSet<QString> present;
    for (const auto& [name, sql] :
         db->read([](Connection& connection) { return indexDefinitions(connection); }))
        present.insert(name);
    QStringList made;
    for (const auto& [name, sql] : expected) {
        if (present.contains(name))
            continue;
        throwIfStopped();
        db->yieldToWaitingWriters();
        // A search without its index reads the whole table instead, slower by the size of the history.
        // The writer decides, under the write lock, as the reader's snapshot may be older. A connection
        // keeps the schema it last read until a statement reads a table: after another program dropped
        // the index, a plain CREATE INDEX on the writer answers "already exists" from that copy. Reading
        // the schema table brings it up to date, and IF NOT EXISTS checks the file's schema again.
        const bool created = db->write([&](Connection& connection) {
            if (connection.fetchValue(
                    QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"), {name}))
                return false;
            connection.execute(ifNotExists(sql));
            return true;
        });
        if (!created)
            continue;
        PellorinLog::storage().notice(
            QStringLiteral("The index %1 was missing from the database file and is made again").arg(name));
        made.append(name);
    }
    return made;
}

} // namespace Pellorin
