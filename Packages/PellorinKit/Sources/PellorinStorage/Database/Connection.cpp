#include "PellorinStorage/Database/Connection.h"

#include "PellorinStorage/Database/DatabaseError.h"

#include <QStringList>

#include <sqlite3.h>

namespace Pellorin {

namespace {

// How long a statement waits for a lock held by another connection before it reports SQLITE_BUSY.
constexpr int busyTimeoutMs = 5000;

[[noreturn]] void throwLast(sqlite3* db)
{
    throw DatabaseError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

Connection::Connection(const QString& path, Mode mode)
{
    // SQLite's memory statistics take a process-wide mutex on every allocation, which a search that
    // lowers every row's text pays per row and per column. Nothing here reads them. This must run
    // before SQLite initialises; if something else has initialised it already, the call is refused
    // and changes nothing.
    static const bool statisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(statisticsOff);
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    switch (mode) {
    // A database path that is a symbolic link is refused: a link planted there would have the history
    // written wherever it points.
    case Mode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW;
        break;
    case Mode::Memory:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY;
        break;
    }
    const QByteArray name = mode == Mode::Memory ? QByteArray(":memory:") : path.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const DatabaseError error(m_db ? sqlite3_extended_errcode(m_db) : rc,
                                  m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                       : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    sqlite3_update_hook(m_db, &Connection::updateHook, this);
}

Connection::~Connection()
{
    for (auto& [sql, cached] : m_cache)
        sqlite3_finalize(cached.statement);
    sqlite3_close_v2(m_db);
}

void Connection::keepLogOnClose()
{
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void Connection::executeScript(const QString& sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        throw DatabaseError(sqlite3_extended_errcode(m_db), text);
    }
}

void Connection::execute(const QString& sql, const QList<SqlValue>& arguments, Caching caching)
{
    Statement statement = prepare(sql, caching);
    statement.bind(arguments);
    statement.run();
}

Statement Connection::prepare(const QString& sql, Caching caching)
{
    // A list of placeholders ("?,?,?", as IN lists are written) makes a new text for every length:
    // caching those would fill the cache with statements that rarely run twice.
    if (sql.contains(QLatin1StringView("?,?")))
        caching = Caching::once;
    auto it = caching == Caching::cached ? m_cache.find(sql) : m_cache.end();
    if (it != m_cache.end() && !*it->second.inUse) {
        *it->second.inUse = true;
        it->second.lastUse = ++m_useCounter;
        return Statement(m_db, it->second.statement, false, it->second.inUse.get());
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const bool cache = caching == Caching::cached && it == m_cache.end();
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()),
                                      cache ? SQLITE_PREPARE_PERSISTENT : 0, &statement, nullptr);
    if (rc != SQLITE_OK)
        throwLast(m_db);
    if (!statement)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("empty statement"));
    if (!cache)
        return Statement(m_db, statement, true, nullptr);
    evictIfFull();
    CachedStatement entry;
    entry.statement = statement;
    entry.inUse = std::make_unique<bool>(true);
    entry.lastUse = ++m_useCounter;
    bool* inUse = entry.inUse.get();
    m_cache.emplace(sql, std::move(entry));
    return Statement(m_db, statement, false, inUse);
}

void Connection::evictIfFull()
{
    if (m_cache.size() < statementCacheLimit)
        return;
    auto oldest = m_cache.end();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (!*it->second.inUse && (oldest == m_cache.end() || it->second.lastUse < oldest->second.lastUse))
            oldest = it;
    }
    // Every cached statement in use at once (nested loops that deep) leaves the cache one over its limit
    // until one is free again.
    if (oldest == m_cache.end())
        return;
    sqlite3_finalize(oldest->second.statement);
    m_cache.erase(oldest);
}

std::optional<SqlValue> Connection::fetchValue(const QString& sql, const QList<SqlValue>& arguments,
                                               Caching caching)
{
    Statement statement = prepare(sql, caching);
    statement.bind(arguments);
    if (!statement.step())
        return std::nullopt;
    return statement.row().value(0);
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}
int Connection::changes() const
{
    return sqlite3_changes(m_db);
}
bool Connection::inTransaction() const
{
    return !sqlite3_get_autocommit(m_db);
}

QSet<QString> Connection::takeChangedTables()
{
    QSet<QString> tables;
    tables.swap(m_changedTables);
    return tables;
}

void Connection::updateHook(void* context, int, const char*, const char* table, long long)
{
    auto* self = static_cast<Connection*>(context);
    QString name = QString::fromUtf8(table);
    // A full-text table is written through its shadow tables (<name>_data, <name>_content, ...);
    // observers think of the virtual table, so it is noted too. Noting a table too many costs an
    // observer one needless fetch, never a missed change.
    static const QStringList shadowSuffixes{QStringLiteral("_data"), QStringLiteral("_idx"),
                                            QStringLiteral("_content"), QStringLiteral("_docsize"),
                                            QStringLiteral("_config")};
    self->m_changedTables.insert(name);
    for (const QString& suffix : shadowSuffixes) {
        if (name.endsWith(suffix)) {
            self->m_changedTables.insert(name.chopped(suffix.size()));
            break;
        }
    }
}

} // namespace Pellorin
