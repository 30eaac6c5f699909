/*
 * Brings a database's schema up to date by running the registered steps it lacks, in the order of
 * registration. Each step commits together with its row in vorl_migrations, so a run that fails or
 * is stopped keeps the steps already finished, and the next one continues from there. state and
 * missingSteps compare that same table with the registered list and write nothing.
 */
#include "PellorinStorage/Database/Migrator.h"

#include "PellorinStorage/Database/DatabaseError.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>

namespace Pellorin {

// The identifier is what files remember: changing that of a released step makes files that hold
// the old one count as newer.
void Migrator::registerMigration(const QString& identifier, Step step, Changes changes)
{
    m_migrations.append({identifier, std::move(step), changes});
}

QStringList Migrator::appliedIdentifiers(Connection& connection)
{
    QStringList identifiers;
    connection.forEachRow(QStringLiteral("SELECT identifier FROM vorl_migrations"), {},
                          [&](const Row& row) { identifiers.append(row.text(0)); });
    return identifiers;
}

namespace {

// Asks the schema first, because selecting from vorl_migrations fails in a file that has no such
// table.
bool hasBookkeeping(Connection& connection)
{
    const auto table = connection.fetchValue(QStringLiteral(
        "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'vorl_migrations'"));
    return table && table->storage() != SqlValue::Storage(qint64(0));
}

} // namespace

// With a, b and c registered: a file holding a and b is older, all three current, a and x newer, b
// alone fresh.
Migrator::FileState Migrator::state(Connection& connection) const
{
    if (!hasBookkeeping(connection))
        return FileState::fresh;
    const QStringList applied = appliedIdentifiers(connection);
    if (applied.isEmpty())
        return FileState::fresh;
    const bool allKnown = std::all_of(applied.cbegin(), applied.cend(), [&](const QString& identifier) {
        return std::any_of(m_migrations.cbegin(), m_migrations.cend(),
                           [&](const Migration& m) { return m.identifier == identifier; });
    });
    if (!allKnown)
        return FileState::newer;
    // Equal sizes suffice here: every applied identifier is known, and the primary key rules out
    // duplicates.
    if (applied.size() == m_migrations.size())
        return FileState::current;
    // A file that lacks the first step holds none of the tables the others change: whatever it is, it is
    // not a history to be upgraded beside its use.
    return applied.contains(m_migrations.first().identifier) ? FileState::older : FileState::fresh;
}

// Identifiers the file holds but nobody registered are passed over here; state and migrate are
// what notice them.
QStringList Migrator::missingSteps(Connection& connection) const
{
    const QStringList applied = hasBookkeeping(connection) ? appliedIdentifiers(connection) : QStringList();
    QStringList missing;
    for (const Migration& migration : m_migrations) {
        if (!applied.contains(migration.identifier))
            missing.append(migration.identifier);
    }
    return missing;
}

void Migrator::migrate(Database& database, const QString& upTo) const
{
    migrate(database, Run{upTo, {}, {}});
}

void Migrator::migrate(Database& database, const Run& run) const
{
    const QString& upTo = run.upTo;
    // Uses the code SQLite itself reports when the progress handler stops a statement, so a stop
    // between steps looks the same as one within a step.
    const auto stopIfAsked = [&] {
        if (run.stopRequested && run.stopRequested())
            throw DatabaseError(SQLITE_INTERRUPT, QStringLiteral("interrupted"));
    };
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
        // Thrown before any step runs, so a newer file keeps its schema and rows.
        if (!unknown.isEmpty())
            throw NewerSchemaError(unknown);

        for (const Migration& migration : m_migrations) {
            if (!applied.contains(migration.identifier)) {
                if (run.stepStarting)
                    run.stepStarting(migration.identifier);
                // Asked before foreign keys go off and a transaction opens, so a throw here leaves
                // nothing to restore.
                stopIfAsked();
                // foreign_keys can only change outside a transaction; it comes back on whatever happens.
                connection.executeScript(QStringLiteral("PRAGMA foreign_keys = OFF"));
                // SQLite's own way to stop a statement under way: the handler answers non-zero.
                if (run.stopRequested)
                    sqlite3_progress_handler(
                        connection.handle(), 4096,
                        [](void* question) {
                            return (*static_cast<const std::function<bool()>*>(question))() ? 1 : 0;
                        },
                        const_cast<std::function<bool()>*>(&run.stopRequested));
                const auto handlerRemoved = qScopeGuard([&] {
                    if (run.stopRequested)
                        sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
                });
                try {
                    connection.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
                    migration.step(connection);
                    // With enforcement off, a step can leave rows pointing at missing parents. The
                    // check returns a row per violation, so any value means failure, and the throw
                    // undoes the step.
                    if (migration.changes == Changes::rows &&
                        connection.fetchValue(QStringLiteral("PRAGMA foreign_key_check")))
                        throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                                            QStringLiteral("migration %1 left foreign key violations")
                                                .arg(migration.identifier));
                    // Inside the step's transaction, so a step is never recorded without its
                    // changes, nor the other way round.
                    connection.execute(QStringLiteral("INSERT INTO vorl_migrations (identifier) VALUES (?)"),
                                       {migration.identifier});
                    connection.executeScript(QStringLiteral("COMMIT"));
                } catch (...) {
                    // The rollback itself is not to be stopped.
                    if (run.stopRequested)
                        sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
                    // BEGIN may have failed, or SQLite may have rolled back by itself after an
                    // error; a ROLLBACK without a transaction would throw and hide the first
                    // error.
                    if (connection.inTransaction())
                        connection.executeScript(QStringLiteral("ROLLBACK"));
                    connection.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
                    throw;
                }
                connection.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
            }
            // Tested for steps already applied too, so a run up to b stops at b even when b was
            // there before. An identifier that matches no step lets all of them run.
            if (!upTo.isEmpty() && migration.identifier == upTo)
                break;
        }
    });
}

} // namespace Pellorin
