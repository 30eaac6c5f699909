#pragma once

#include "PellorinStorage/Database/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Pellorin {

// An ordered list of named schema steps. Each step that the bookkeeping table "vorl_migrations" does
// not record runs in its own write transaction, with foreign-key enforcement suspended and, unless it
// only builds or drops indexes, a check of the whole database for violations before it commits; its
// identifier is recorded in the same transaction.
class Migrator {
public:
    using Step = std::function<void(Connection&)>;
    // What a step writes. The check for violations reads every row that refers to another (seconds for a
    // big history), and a step that writes no row cannot leave one; a step that writes any, or that is
    // not known to write none, is checked.
    enum class Changes { rows, indexesOnly };
    struct Migration {
        QString identifier;
        Step step;
        Changes changes = Changes::rows;
    };

    void registerMigration(const QString& identifier, Step step, Changes changes = Changes::rows);
    const QList<Migration>& migrations() const { return m_migrations; }

    // What a run of the steps is told besides the database.
    struct Run {
        // The last step to apply (inclusive); empty: all of them. Tests build files of an older version so.
        QString upTo;
        // Asked between steps and, while a step runs, every few thousand of SQLite's instructions: true
        // stops the run, the step under way rolled back (a DatabaseError of SQLITE_INTERRUPT).
        std::function<bool()> stopRequested;
        // Called before each step the file lacks, with its identifier, on the writer outside any
        // transaction.
        std::function<void(const QString& identifier)> stepStarting;
    };
    // Applies the missing steps in order. Throws NewerSchemaError, before changing anything, when the file
    // records a step this list does not know.
    void migrate(Database& database, const QString& upTo = {}) const;
    void migrate(Database& database, const Run& run) const;
    static QStringList appliedIdentifiers(Connection& connection);

    // What a file records of this list. Reads only.
    enum class FileState {
        // No step at all (no bookkeeping table, or an empty one): a new file.
        fresh,
        // Some of the steps, all known, and the first among them.
        older,
        // Every step of this list and no other: migrate() would change nothing.
        current,
        // A step this list does not know: written by a newer program.
        newer,
    };
    FileState state(Connection& connection) const;
    // The steps the file does not record, in order.
    QStringList missingSteps(Connection& connection) const;

private:
    QList<Migration> m_migrations;
};

} // namespace Pellorin
