#pragma once

#include "PellorinStorage/Database/SqlValue.h"
#include "PellorinStorage/Database/Statement.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace Pellorin {

// One SQLite connection. Used by one thread at a time (the Database hands it out under a lock), so
// SQLite's own mutexes are off. Prepared statements are cached per SQL text, up to a bound: the least
// recently used one goes first. Statements whose text changes with the length of a list (IN lists,
// recognised by their "?,?") are prepared once and not cached at all, so they never push out the
// statements that run on every copy.
class Connection {
public:
    enum class Mode { ReadWriteCreate, ReadOnly, Memory };
    enum class Caching { cached, once };
    // How many prepared statements a connection keeps at most.
    static constexpr std::size_t statementCacheLimit = 64;

    Connection(const QString& path, Mode mode);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }

    // Runs SQL text that may hold several statements and takes no arguments.
    void executeScript(const QString& sql);
    void execute(const QString& sql, const QList<SqlValue>& arguments = {},
                 Caching caching = Caching::cached);
    // A statement from the cache (prepared once per SQL text); one that is already in use by an outer
    // loop, or asked for once, is prepared afresh and finalised after use.
    Statement prepare(const QString& sql, Caching caching = Caching::cached);
    // The first column of the first row, or absent when there is no row.
    std::optional<SqlValue> fetchValue(const QString& sql, const QList<SqlValue>& arguments = {},
                                       Caching caching = Caching::cached);
    template <typename F>
    void forEachRow(const QString& sql, const QList<SqlValue>& arguments, F&& onRow,
                    Caching caching = Caching::cached)
    {
        Statement statement = prepare(sql, caching);
        statement.bind(arguments);
        while (statement.step())
            onRow(statement.row());
    }

    // Closing leaves the write-ahead log as it is instead of copying it into the database file.
    void keepLogOnClose();

    std::size_t cachedStatementCount() const { return m_cache.size(); }
    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    // The tables changed since the last call, noted by SQLite's update hook. Full-text shadow tables
    // count as their virtual table.
    QSet<QString> takeChangedTables();
    void discardChangedTables() { m_changedTables.clear(); }

private:
    static void updateHook(void* context, int operation, const char* database, const char* table,
                           long long rowid);

    struct CachedStatement {
        sqlite3_stmt* statement = nullptr;
        std::unique_ptr<bool> inUse;
        quint64 lastUse = 0;
    };
    // Makes room for one more cached statement by finalising the least recently used idle one.
    void evictIfFull();

    sqlite3* m_db = nullptr;
    std::unordered_map<QString, CachedStatement> m_cache;
    QSet<QString> m_changedTables;
    quint64 m_useCounter = 0;
};

} // namespace Pellorin
