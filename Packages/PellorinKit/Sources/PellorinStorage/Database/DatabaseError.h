#pragma once

#include "VelmorDiagnostics/Error.h"

#include <QString>
#include <QStringList>

namespace Pellorin {

// A failure reported by SQLite: its extended result code and the message of the failing statement.
// SQLite's messages name tables, columns and constraints, never the values bound to a statement, so the
// message is safe to log.
class DatabaseError : public Velmor::Error {
public:
    DatabaseError(int resultCode, QString message);

    int resultCode() const { return code(); }
    // The primary result code (SQLITE_BUSY, SQLITE_FULL, ...) without the extended bits.
    int primaryResultCode() const { return code() & 0xff; }
    const QString& message() const { return m_message; }

    QString logDescription() const override;

private:
    QString m_message;
};

// A row whose column could not be turned into a field of its record (a NULL where a value is required,
// an identifier that is not 16 bytes, a date that does not parse).
class RowDecodingError : public Velmor::Error {
public:
    RowDecodingError(QString table, QString column, QString problem);

    QString logDescription() const override;

private:
    QString m_detail;
};

// The database file holds migrations this program does not know: it was written by a newer version.
// Opening it would let an older schema write into a newer one, so the store refuses.
class NewerSchemaError : public Velmor::Error {
public:
    explicit NewerSchemaError(QStringList unknownMigrations);

    QString logDescription() const override;

private:
    QStringList m_unknown;
};

} // namespace Pellorin
