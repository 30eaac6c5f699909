/*
 * Builds the storage layer's errors, giving each a general text for the base class and a more
 * detailed one through logDescription. For unreadable rows and unknown migrations, the table,
 * column or identifiers appear only in the log text.
 */
#include "PellorinStorage/Database/DatabaseError.h"

#include <QStringList>

namespace Pellorin {

// The base class is initialised before m_message, so arg(message) still reads the full text before
// the move empties it.
DatabaseError::DatabaseError(int resultCode, QString message)
    : Velmor::Error(QStringLiteral("SQLite"), resultCode,
                    QStringLiteral("The history database reported an error: %1").arg(message))
    , m_message(std::move(message))
{
}

QString DatabaseError::logDescription() const
{
    return QStringLiteral("SQLite %1: %2").arg(code()).arg(m_message);
}

// The three-argument arg fills all places in one pass, so a "%1" inside problem stays as it is.
RowDecodingError::RowDecodingError(QString table, QString column, QString problem)
    : Velmor::Error(QStringLiteral("RowDecodingError"), 1,
                    QStringLiteral("A row of the history database could not be read."))
    , m_detail(QStringLiteral("%1.%2: %3").arg(table, column, problem))
{
}

QString RowDecodingError::logDescription() const
{
    return QStringLiteral("RowDecodingError 1: %1").arg(m_detail);
}

NewerSchemaError::NewerSchemaError(QStringList unknownMigrations)
    : Velmor::Error(QStringLiteral("DatabaseMigration"), 1,
                    QStringLiteral("The history database was written by a newer version of Pellorin."))
    , m_unknown(std::move(unknownMigrations))
{
}

QString NewerSchemaError::logDescription() const
{
    return QStringLiteral("DatabaseMigration 1: unknown migrations %1")
        .arg(m_unknown.join(QStringLiteral(", ")));
}

} // namespace Pellorin
