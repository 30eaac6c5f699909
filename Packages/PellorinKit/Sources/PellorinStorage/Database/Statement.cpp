/*
 * Wraps a prepared SQLite statement: arguments are bound, step() moves from row to row, and Row
 * reads the columns of the current one through the statement's handle. Failures reported by SQLite
 * while binding or stepping become DatabaseError with the connection's own code and message.
 * Lookups from column names to positions are kept in the statement, so reading many rows resolves
 * the names once as long as the same owner asks. Destruction either finalises the handle or hands
 * it back reset.
 */
#include "PellorinStorage/Database/Statement.h"

#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinCore/TextUtils.h"

#include <sqlite3.h>

namespace Pellorin {

namespace {

// Prefers the connection's extended code, which is more specific, and falls back to `rc` when the
// connection records none.
[[noreturn]] void throwError(sqlite3* db, int rc)
{
    throw DatabaseError(sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : rc,
                        QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

int Row::columnCount() const
{
    return sqlite3_column_count(m_statement.handle());
}

const std::vector<int>& Row::positions(const void* owner, const QStringList& names) const
{
    return m_statement.positions(owner, names);
}

bool Row::isNull(int column) const
{
    return storageClass(column) == SQLITE_NULL;
}
// Ask before reading the column through another accessor: SQLite may convert the value in place,
// and its type is undefined after a conversion.
int Row::storageClass(int column) const
{
    return sqlite3_column_type(m_statement.handle(), column);
}
qint64 Row::int64(int column) const
{
    return sqlite3_column_int64(m_statement.handle(), column);
}
double Row::real(int column) const
{
    return sqlite3_column_double(m_statement.handle(), column);
}

QString Row::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.handle(), column));
    // The size is asked after the text, because sqlite3_column_text may convert the value and the
    // byte count must be that of the converted form.
    const int size = sqlite3_column_bytes(m_statement.handle(), column);
    // The project's one rule for text from bytes: a leading byte order mark stays, and each invalid
    // sequence (not each byte of it) becomes one U+FFFD.
    return TextUtils::decodeUTF8(QByteArrayView(data, size));
}

QByteArray Row::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement.handle(), column));
    const int size = sqlite3_column_bytes(m_statement.handle(), column);
    // Copies the bytes, since SQLite's pointer holds only until the next step, reset or
    // conversion. NULL and a zero-length BLOB both come out empty here; value() keeps them apart
    // by asking for the storage class first.
    return QByteArray(data, size);
}

SqlValue Row::value(int column) const
{
    switch (storageClass(column)) {
    case SQLITE_INTEGER:
        return SqlValue(int64(column));
    case SQLITE_FLOAT:
        return SqlValue(real(column));
    case SQLITE_TEXT:
        return SqlValue(text(column));
    case SQLITE_BLOB:
        return SqlValue(blob(column));
    default:
        return SqlValue();
    }
}

Statement::Statement(sqlite3* db, sqlite3_stmt* statement, bool owned, bool* inUse)
    : m_db(db)
    , m_statement(statement)
    , m_owned(owned)
    , m_inUse(inUse)
{
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_statement(other.m_statement)
    , m_owned(other.m_owned)
    , m_inUse(other.m_inUse)
    , m_columns(std::move(other.m_columns))
{
    // Without its handle the source's destructor returns at once, so the statement is finalised or
    // given back only once. The kept positions are not carried over; the new object works them out
    // again when asked.
    other.m_statement = nullptr;
    other.m_inUse = nullptr;
}

Statement::~Statement()
{
    if (!m_statement)
        return;
    if (m_owned) {
        sqlite3_finalize(m_statement);
    } else {
        // The flag is cleared last, when the statement is already reset and holds no arguments of
        // this user.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        if (m_inUse)
            *m_inUse = false;
    }
}

void Statement::bind(const QList<SqlValue>& arguments)
{
    // SQLite treats an unbound parameter as NULL without complaint, so a count that differs, such
    // as 2 arguments for 3 parameters, is refused before anything is bound.
    const int expected = sqlite3_bind_parameter_count(m_statement);
    if (expected != arguments.size())
        throw DatabaseError(
            SQLITE_RANGE,
            QStringLiteral("statement expects %1 arguments, got %2").arg(expected).arg(arguments.size()));
    for (int i = 0; i < arguments.size(); ++i)
        bind(i + 1, arguments[i]);
}

void Statement::bind(int position, const SqlValue& value)
{
    int rc = SQLITE_OK;
    const auto& storage = value.storage();
    if (std::holds_alternative<std::monostate>(storage)) {
        rc = sqlite3_bind_null(m_statement, position);
    } else if (const auto* i = std::get_if<qint64>(&storage)) {
        rc = sqlite3_bind_int64(m_statement, position, *i);
    } else if (const auto* d = std::get_if<double>(&storage)) {
        rc = sqlite3_bind_double(m_statement, position, *d);
    } else if (const auto* s = std::get_if<QString>(&storage)) {
        const QByteArray utf8 = s->toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy; `utf8` is gone at the end of this
        // branch, long before the statement is stepped.
        rc = sqlite3_bind_text64(m_statement, position, utf8.constData(), sqlite3_uint64(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* b = std::get_if<QByteArray>(&storage)) {
        // An empty QByteArray may have a null data pointer, which SQLite would store as NULL.
        static const char empty = 0;
        rc = sqlite3_bind_blob64(m_statement, position, b->isEmpty() ? &empty : b->constData(),
                                 sqlite3_uint64(b->size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        throwError(m_db, rc);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Code and message belong to the connection and later calls may overwrite them, so they are
    // copied before the reset. The reset leaves the bindings in place.
    const DatabaseError error(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)));
    sqlite3_reset(m_statement);
    throw error;
}

void Statement::run()
{
    while (step()) {
    }
}

const QHash<QString, int>& Statement::columnIndex() const
{
    if (!m_columns) {
        QHash<QString, int> columns;
        const int count = sqlite3_column_count(m_statement);
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(m_statement, i));
            // The first of several equal names wins: with "id" at positions 0 and 3, the index
            // answers 0.
            if (!columns.contains(name))
                columns.insert(name, i);
        }
        m_columns = std::move(columns);
    }
    return *m_columns;
}

const std::vector<int>& Statement::positions(const void* owner, const QStringList& names) const
{
    // Only the owner is compared, not the names, so an owner must pass the same list each time.
    // One owner is remembered: a call for another refills the same vector, which changes what an
    // earlier returned reference shows.
    if (m_positionsOwner != owner) {
        const QHash<QString, int>& columns = columnIndex();
        m_positions.clear();
        m_positions.reserve(size_t(names.size()));
        for (const QString& name : names)
            m_positions.push_back(columns.value(name, -1));
        m_positionsOwner = owner;
    }
    return m_positions;
}

} // namespace Pellorin
