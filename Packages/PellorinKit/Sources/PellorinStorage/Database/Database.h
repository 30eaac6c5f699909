#pragma once

#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/Database/IntegrityCheck.h"
#include "PellorinStorage/Database/QuietRunner.h"
#include "VelmorDiagnostics/Error.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

class QThreadPool;

namespace Pellorin {

// The database-access layer. On disk: write-ahead-log mode, one writer connection that serialises every
// write transaction, and a small pool of read-only connections that read beside it, each read seeing
// the last committed state. In memory: one connection that serves reads and writes in turn.
// After each commit, the tables the transaction changed go to the commit listeners (observation).
class Database : public std::enable_shared_from_this<Database> {
public:
    struct Configuration {
        // Names the connections in diagnostics.
        QString label;
        // Runs on every connection before it is used, after the layer's own setup (foreign keys on,
        // busy timeout). A throw makes the opening of that connection fail.
        std::function<void(Connection&)> prepareConnection;
        int maximumReaderCount = 4;
        // Checks the file's structure (PRAGMA quick_check) when the pool opens, before anything is
        // written; a damaged file fails the opening and is left as it is.
        bool verifyIntegrity = false;
        // On disk: this long after the last commit (or after the end of the read that kept it from
        // happening then), the log is copied into the file and cut to nothing.
        std::chrono::milliseconds logTrimDelay{2000};
        // For tests: runs on the thread of a background structure check before it reads anything, with
        // the flag that asks the check to give up.
        std::function<void(const std::atomic<bool>& stop)> integrityCheckStarting;
    };
    using CommitListener = std::function<void(const QSet<QString>& changedTables)>;

    // Creates the file when missing. Throws DatabaseError (not a database, read-only, cannot open...).
    static std::shared_ptr<Database> openPool(const QString& path, Configuration configuration);
    static std::shared_ptr<Database> openInMemory(Configuration configuration);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool isInMemory() const { return m_inMemory; }
    const QString& path() const { return m_path; }
    const QString& label() const { return m_configuration.label; }

    // One write transaction (BEGIN IMMEDIATE): commits when work returns, rolls back when it throws.
    // Once any statement has found the file damaged, every write is refused without touching it.
    template <typename F>
    auto write(F&& work) -> std::invoke_result_t<F, Connection&>
    {
        return guarded([&] {
            refuseIfDamaged();
            WriteScope scope(*this, true);
            return runIn(scope, std::forward<F>(work));
        });
    }

    // The writer connection outside any transaction, for work that must toggle per-connection
    // settings between transactions (migrations). Changes made here are announced when work returns.
    template <typename F>
    auto writeWithoutTransaction(F&& work) -> std::invoke_result_t<F, Connection&>
    {
        return guarded([&] {
            refuseIfDamaged();
            WriteScope scope(*this, false);
            return runIn(scope, std::forward<F>(work));
        });
    }

    // One read transaction on a reader connection: a consistent snapshot of the last commit.
    template <typename F>
    auto read(F&& work) -> std::invoke_result_t<F, Connection&>
    {
        return guarded([&] {
            ReadScope scope(*this);
            return runIn(scope, std::forward<F>(work));
        });
    }

    // Checks the file's structure (PRAGMA quick_check) on a thread of its own, on a snapshot of the file
    // as it was opened, while reads and writes go on. Until the answer, writes go only into the
    // write-ahead log: nothing is copied into the file itself. A file that fails the check takes the
    // damage path (the damage listener, no write from then on), whatever the failure; a sound one is
    // announced to onSound, on the check's thread. Call once the damage listener is in place; on disk only.
    // `share` is how the check's thread shares the processors: idle only where nothing waits for the answer
    // in the ordinary course. A database let go of while its check runs stops the check and keeps its log
    // beside the file, unwritten into it, for the next opening to read and check.
    void verifyIntegrityInBackground(std::function<void()> onSound = {},
                                     IntegrityCheck::Share share = IntegrityCheck::Share::normal);
    bool isIntegrityVerified() const
    {
        const IntegrityCheck* check = m_integrityCheck.load(std::memory_order_acquire);
        return !check || check->hasAnswered();
    }
    // Returns once the background check (if any) has answered and any damage it found has been handed on.
    void awaitIntegrity();

    // Copies the whole write-ahead log into the file and cuts the log to nothing, waiting for readers
    // (up to the busy timeout) to leave it. Answers false when one stayed. In memory: nothing to do.
    bool truncateLog();

    // Whether a statement has met a damaged file (SQLITE_CORRUPT, SQLITE_NOTADB).
    bool isDamaged() const { return m_damaged; }
    // The error that first showed the damage; absent while none was met.
    std::optional<DatabaseError> damage() const;
    using DamageListener = std::function<void(const Velmor::Error& error)>;
    // Called once, on the thread that met the damage, right after it was noticed, with the error that
    // showed it.
    void setDamageListener(DamageListener listener);

    // Returns once no thread waits for the writer, each having had its turn. Long work done in many
    // short write transactions calls it between two of them, so that a copy never waits behind the
    // whole of it. Call it outside any write of this database.
    void yieldToWaitingWriters();
    // How many threads wait for the writer at this moment.
    int waitingWriterCount() const;

    // Gives back the page caches of the connections not in use; they fill again as they read.
    void releaseMemory();
    // The same for the writer alone, if no write holds it.
    void releaseWriterMemory();

    quint64 addCommitListener(CommitListener listener);
    void removeCommitListener(quint64 token);

    // The shared background pool on which observations run their fetches.
    static QThreadPool& backgroundPool();

private:
    explicit Database(Configuration configuration);

    // Runs work; a database error that shows a damaged file marks the database damaged on its way out.
    template <typename F>
    auto guarded(F&& work) -> std::invoke_result_t<F>
    {
        try {
            return work();
        } catch (const Velmor::Error& error) {
            noteError(error);
            throw;
        }
    }
    void noteError(const Velmor::Error& error);
    void refuseIfDamaged() const;

    // Runs work in the scope and ends the scope successfully only when work returned.
    template <typename Scope, typename F>
    static auto runIn(Scope& scope, F&& work) -> std::invoke_result_t<F, Connection&>
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F, Connection&>>) {
            work(scope.connection());
            scope.commit();
        } else {
            auto result = work(scope.connection());
            scope.commit();
            return result;
        }
    }
    std::unique_ptr<Connection> openConnection(Connection::Mode mode);
    // Locks m_writerMutex, counted among the waiting writers meanwhile.
    std::unique_lock<std::mutex> lockWriter();
    void notify(const QSet<QString>& tables);

    class WriteScope {
    public:
        WriteScope(Database& database, bool transaction);
        ~WriteScope();
        Connection& connection() { return *m_database.m_writer; }
        void commit();

    private:
        Database& m_database;
        std::unique_lock<std::mutex> m_lock;
        bool m_transaction;
        bool m_done = false;
    };

    class ReadScope {
    public:
        explicit ReadScope(Database& database);
        ~ReadScope();
        Connection& connection() { return *m_connection; }
        void commit();

    private:
        Database& m_database;
        std::unique_lock<std::mutex> m_memoryLock;
        Connection* m_connection = nullptr;
        bool m_done = false;
    };

    static int walHook(void* context, sqlite3* db, const char* name, int pages);
    void checkpointInBackground();
    void trimLog();
    Connection& checkpointer(); // under m_checkpointMutex
    Connection* acquireReader();
    void releaseReader(Connection* connection);

    Configuration m_configuration;
    QString m_path;
    bool m_inMemory = false;

    std::mutex m_writerMutex;
    std::unique_ptr<Connection> m_writer;
    mutable std::mutex m_waitingMutex;
    std::condition_variable m_writerTaken;
    int m_waitingWriters = 0; // under m_waitingMutex

    std::mutex m_readersMutex;
    std::condition_variable m_readerAvailable;
    std::vector<std::unique_ptr<Connection>> m_readers;
    std::vector<Connection*> m_idleReaders;
    int m_readerCount = 0;

    std::atomic<bool> m_checkpointPending = false;
    // The log's length when the last background copy was started; only the writer's hook touches it.
    int m_logPagesAtCheckpoint = 0;
    std::mutex m_checkpointMutex;
    std::unique_ptr<Connection> m_checkpointer;
    // Cuts the log back once commits have stopped for a moment; set when the last try had to give up.
    std::unique_ptr<QuietRunner> m_logTrimmer;
    std::atomic<bool> m_trimPending = false;

    std::atomic<bool> m_damaged = false;
    mutable std::mutex m_damageMutex;
    DamageListener m_damageListener;
    std::optional<DatabaseError> m_damage; // under m_damageMutex

    std::mutex m_listenersMutex;
    std::map<quint64, CommitListener> m_listeners;
    quint64 m_nextListener = 1;

    // Set once, before the database is shared; ends first when the database goes.
    // Owned here, read through the atomic below: the log trimmer and the check's own damage path ask for it
    // on their threads while the opening thread may be storing it.
    std::unique_ptr<IntegrityCheck> m_integrityCheckOwner;
    std::atomic<IntegrityCheck*> m_integrityCheck{nullptr};
};

} // namespace Pellorin
