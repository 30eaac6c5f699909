#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Schema.h"
#include "PellorinCore/Log.h"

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
        db->write([&](Connection& connection) { connection.execute(sql); });
        PellorinLog::storage().notice(
            QStringLiteral("The index %1 was missing from the database file and is made again").arg(name));
        made.append(name);
    }
    return made;
}

} // namespace Pellorin
