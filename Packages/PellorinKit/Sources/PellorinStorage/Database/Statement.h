#pragma once

#include "PellorinStorage/Database/SqlValue.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Pellorin {

class Statement;

// The current row of a statement being stepped. Columns are found by name, as the records read them.
class Row {
public:
    explicit Row(const Statement& statement)
        : m_statement(statement)
    {
    }

    int columnCount() const;
    // Where the statement answers each of `names` (-1: nowhere), worked out at the first row that asks for
    // `owner`'s names and kept for the statement's other rows.
    const std::vector<int>& positions(const void* owner, const QStringList& names) const;
    bool isNull(int column) const;
    // Declared type aside, what SQLite holds: SQLITE_INTEGER, SQLITE_TEXT, SQLITE_BLOB, ...
    int storageClass(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    SqlValue value(int column) const;

private:
    const Statement& m_statement;
};

// One prepared statement. Either owned (finalised on destruction) or borrowed from its connection's
// cache (reset and unbound on destruction, so the next user starts clean).
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* statement, bool owned, bool* inUse);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    void bind(const QList<SqlValue>& arguments);
    void bind(int position, const SqlValue& value); // 1-based, like SQLite
    // Steps once; true while a row is available. Throws DatabaseError on failure.
    bool step();
    // Steps to the end, for statements that answer no rows.
    void run();
    Row row() const { return Row(*this); }

    sqlite3_stmt* handle() const { return m_statement; }
    const std::vector<int>& positions(const void* owner, const QStringList& names) const;

private:
    // Each column name's first position, made at the first call.
    const QHash<QString, int>& columnIndex() const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
    bool m_owned;
    bool* m_inUse;
    mutable std::optional<QHash<QString, int>> m_columns;
    mutable const void* m_positionsOwner = nullptr;
    mutable std::vector<int> m_positions;
};

} // namespace Pellorin
