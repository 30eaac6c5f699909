#include "PellorinStorage/Database/Migrator.h"

#include "PellorinStorage/Database/DatabaseError.h"

#include <sqlite3.h>

#include <algorithm>

namespace Pellorin {

void Migrator::registerMigration(const QString& identifier, Step step)
{
    m_migrations.append({identifier, std::move(step)});
}

QStringList Migrator::appliedIdentifiers(Connection& connection)
{
    QStringList identifiers;
    connection.forEachRow(QStringLiteral("SELECT identifier FROM vorl_migrations"), {},
                          [&](const Row& row) { identifiers.append(row.text(0)); });
    return identifiers;
}

bool Migrator::isCurrent(Connection& connection) const
{
    const auto table = connection.fetchValue(QStringLiteral(
        "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'vorl_migrations'"));
    if (!table || table->storage() == SqlValue::Storage(qint64(0)))
        return false;
    const QStringList applied = appliedIdentifiers(connection);
    if (applied.size() != m_migrations.size())
        return false;
    return std::all_of(m_migrations.cbegin(), m_migrations.cend(),
                       [&](const Migration& m) { return applied.contains(m.identifier); });
}

void Migrator::migrate(Database& database, const QString& upTo) const
{
    database.writeWithoutTransaction([&](Connection& connection) {
        connection.execute(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS vorl_migrations (identifier TEXT NOT NULL PRIMARY KEY)"));
        const QStringList applied = appliedIdentifiers(connection);
        QStringList unknown;
        for (const QString& identifier : applied) {
            const bool known = std::any_of(m_migrations.cbegin(), m_migrations.cend(),
                                           [&](const Migration& m) { return m.identifier == identifier; });
            if (!known)
                unknown.append(identifier);
        }
        if (!unknown.isEmpty())
            throw NewerSchemaError(unknown);

        for (const Migration& migration : m_migrations) {
            if (!applied.contains(migration.identifier)) {
                // foreign_keys can only change outside a transaction; it comes back on whatever happens.
                connection.executeScript(QStringLiteral("PRAGMA foreign_keys = OFF"));
                try {
                    connection.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
                    migration.step(connection);
                    if (connection.fetchValue(QStringLiteral("PRAGMA foreign_key_check")))
                        throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                                            QStringLiteral("migration %1 left foreign key violations")
                                                .arg(migration.identifier));
                    connection.execute(QStringLiteral("INSERT INTO vorl_migrations (identifier) VALUES (?)"),
                                       {migration.identifier});
                    connection.executeScript(QStringLiteral("COMMIT"));
                } catch (...) {
                    if (connection.inTransaction())
                        connection.executeScript(QStringLiteral("ROLLBACK"));
                    connection.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
                    throw;
                }
                connection.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
            }
            if (!upTo.isEmpty() && migration.identifier == upTo)
                break;
        }
    });
}

} // namespace Pellorin
