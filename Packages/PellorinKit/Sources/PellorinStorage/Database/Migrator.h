#pragma once

#include "PellorinStorage/Database/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Pellorin {

// An ordered list of named schema steps. Each step that the bookkeeping table "vorl_migrations" does
// not record runs in its own write transaction, with foreign-key enforcement suspended and a check of
// the whole database for violations before it commits; its identifier is recorded in the same
// transaction.
class Migrator {
public:
    using Step = std::function<void(Connection&)>;
    struct Migration {
        QString identifier;
        Step step;
    };

    void registerMigration(const QString& identifier, Step step);
    const QList<Migration>& migrations() const { return m_migrations; }

    // Applies the missing steps in order. upTo (inclusive) stops early; tests use it to build files of
    // an older version. Throws NewerSchemaError, before changing anything, when the file records a step
    // this list does not know.
    void migrate(Database& database, const QString& upTo = {}) const;
    static QStringList appliedIdentifiers(Connection& connection);
    // Whether the file records every step of this list (and no other), so migrate() would change nothing.
    // False for a file without the bookkeeping table. Reads only.
    bool isCurrent(Connection& connection) const;

private:
    QList<Migration> m_migrations;
};

} // namespace Pellorin
