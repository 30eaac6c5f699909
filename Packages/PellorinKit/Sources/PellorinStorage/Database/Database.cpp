#include "PellorinStorage/Database/Database.h"

#include "PellorinStorage/Database/DatabaseError.h"
#include "VelmorDiagnostics/CrashCapture.h"

#include <QFileInfo>
#include <QThread>
#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>

#include <sqlite3.h>

namespace Pellorin {

namespace {

// How long the end of the application waits for the background pool's work, at most.
constexpr int poolEndWaitMs = 5000;

// WAL keeps every committed transaction across a crash of the process (the log is in the operating
// system's hands at commit) and never corrupts the file; only a power loss can take back the last
// commits, which is what synchronous=NORMAL on the writer trades for a copy that costs no fsync. The
// checkpoints still sync the log before they copy it into the database, so the file itself stays whole.
const QString writerSetup = QStringLiteral("PRAGMA journal_mode = WAL");

// No connection reads the file through a memory map: a search of one letter reads every text of the
// history, and the retention pass of a big history most of the file, and through a map each page read
// would stay in the program's resident memory (hundreds of megabytes at 100,000 items) instead of in the
// system's page cache. Pages are read with read() into each connection's own bounded cache.
const QString unmappedReads = QStringLiteral("PRAGMA mmap_size = 0");
// The log file is cut back to this length whenever it starts anew, so one long burst of copies does not
// leave a big file behind for good.
const QString logSizeLimit = QStringLiteral("PRAGMA journal_size_limit = 4194304");
// The writer's own cache holds the pages it changed until they are in the log, and the pages it reads
// again. 16 MB: with 100,000 items a burst of queued copies walks more of the full-text index than 4 MB
// holds, and a third of its time went to reading the same pages back from the file; single copies cost
// the same at either size. The memory relief after the panel hides gives it back.
// A transaction may still hold up to 32 MB of changed pages before it writes any into the log early, so
// a burst of queued copies does not write the same pages twice. SQLite also reads the number given to
// cache_spill as the switch for spilling at all, by its lowest byte only: 8192 alone switched it off, and
// a transaction changing rows all over a big history (an upgrade, a retention pass) held every page it
// changed in memory, 300 MB and more at a million items. The switch is set again after the number.
const QString writerCache =
    QStringLiteral("PRAGMA cache_size = -16384; PRAGMA cache_spill = 8192; PRAGMA cache_spill = ON");
// Each reader's cache, 4 MB: a search reads the newest part of the history and of its index again at
// every keystroke, and with a million items that part outgrows SQLite's default of 2 MB, so that every
// search read a few dozen pages back from the file. 8 MB read fewer again, but the panel's readers then
// held 6 MB more while it was in use. A cache fills only with pages read, and the memory relief after the
// panel hides empties it.
const QString readerCache = QStringLiteral("PRAGMA cache_size = -4096");
// The log is copied into the database in the background each time it has grown by this many pages; only
// far beyond that, when copies keep coming or readers keep the background copy from finishing, does the
// writer checkpoint itself, so that the log can start anew.
constexpr int checkpointPages = 1000;
constexpr int writerCheckpointPages = 20 * checkpointPages;

void requireWritable(Connection& connection)
{
    if (sqlite3_db_readonly(connection.handle(), "main") == 1)
        throw DatabaseError(SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));
}

bool isDamage(int resultCode)
{
    const int primary = resultCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || resultCode == SQLITE_READONLY_DBMOVED;
}

// Whether the file the connection writes is no longer at its path: deleted, or moved away with its
// folder. SQLite would go on writing into it, and everything written would be gone with it.
bool hasMoved(Connection& connection)
{
    int moved = 0;
    return sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

// Reads every page of the file (without the slow cross-checks of indexes against tables); anything but
// "ok" is damage, which the file is not to be written over.
void verifyIntegrity(Connection& connection)
{
    QStringList problems;
    connection.forEachRow(
        QStringLiteral("PRAGMA quick_check(5)"), {}, [&](const Row& row) { problems.append(row.text(0)); },
        Connection::Caching::once);
    if (problems != QStringList{QStringLiteral("ok")})
        throw DatabaseError(SQLITE_CORRUPT,
                            QStringLiteral("database disk image is malformed: ") + problems.join(u"; "));
}

// The name the structure check opens the file by. A file without a log is opened as immutable: nothing
// is created beside it (no log, no shared-memory index), so a file found damaged is left exactly as it
// was found. A log left by an earlier run belongs to the file and is read with it.
QString checkedName(const QString& path)
{
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        return path;
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) +
           QStringLiteral("?immutable=1");
}

} // namespace

Database::Database(Configuration configuration)
    : m_configuration(std::move(configuration))
{
}

Database::~Database()
{
    // A check still running may yet find the file damaged. It is asked to give up rather than waited for
    // whole (on a busy machine an idle check takes long), before the trimmer ends, since a trim waits for
    // the check's end; the file's soundness may then stay unknown.
    if (m_integrityCheckOwner)
        m_integrityCheckOwner->requestStop();
    m_logTrimmer.reset();
    bool unverified = false;
    if (m_integrityCheckOwner) {
        m_integrityCheckOwner->awaitAnswer();
        unverified = m_integrityCheckOwner->hasGivenUp();
    }
    m_integrityCheck.store(nullptr, std::memory_order_release);
    m_integrityCheckOwner.reset();
    if (!m_damaged && !unverified)
        return;
    // Closing the last connection of a file in write-ahead-log mode copies the log into the file: a
    // damaged file is to stay exactly as it was found, log and all, and one not known to be sound is not
    // written over either. The next opening reads the log with the file and checks both.
    for (const auto& reader : m_readers)
        reader->keepLogOnClose();
    if (m_checkpointer)
        m_checkpointer->keepLogOnClose();
    if (m_writer)
        m_writer->keepLogOnClose();
}

std::unique_ptr<Connection> Database::openConnection(Connection::Mode mode)
{
    auto connection = std::make_unique<Connection>(m_path, mode);
    connection->executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (!m_inMemory)
        connection->executeScript(unmappedReads);
    if (m_configuration.prepareConnection)
        m_configuration.prepareConnection(*connection);
    return connection;
}

std::shared_ptr<Database> Database::openPool(const QString& path, Configuration configuration)
{
    std::shared_ptr<Database> database(new Database(std::move(configuration)));
    database->m_path = path;
    auto writer = std::make_unique<Connection>(path, Connection::Mode::ReadWriteCreate);
    requireWritable(*writer);
    // On a connection of its own, which reads every page: the writer's cache is left empty, so the
    // writer too reads the file as it is now, and meets damage that appears later.
    if (database->m_configuration.verifyIntegrity) {
        Connection checker(checkedName(path), Connection::Mode::ReadOnly);
        verifyIntegrity(checker);
    }
    // A new file keeps a map of its pages, so that the pages its deletions free can be given back to the
    // file system a few at a time (PRAGMA incremental_vacuum) instead of by writing it all anew. Asked of
    // a new file only: on a file that keeps the map already, the pragma writes its header, and a file
    // without it takes it only from a VACUUM.
    if (QFileInfo(path).size() == 0 && QFileInfo(path + QStringLiteral("-wal")).size() == 0)
        writer->executeScript(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    // The first statement that touches the file: a file that is not a database fails here, before
    // anything could be written into it.
    const auto mode = writer->fetchValue(writerSetup);
    if (!mode || mode->storage() != SqlValue::Storage(QStringLiteral("wal")))
        throw DatabaseError(SQLITE_CANTOPEN,
                            QStringLiteral("could not switch the database to write-ahead logging"));
    writer->executeScript(QStringLiteral("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON"));
    writer->executeScript(unmappedReads);
    writer->executeScript(writerCache);
    writer->executeScript(logSizeLimit);
    if (database->m_configuration.prepareConnection)
        database->m_configuration.prepareConnection(*writer);
    // Replaces SQLite's own checkpoint after commit, which would make every thousandth copy wait for
    // two fsyncs.
    sqlite3_wal_hook(writer->handle(), &Database::walHook, database.get());
    database->m_writer = std::move(writer);
    // Holds no reference: the database is never destroyed on the trimmer's thread, and its destructor
    // stops the trimmer first.
    Database* self = database.get();
    database->m_logTrimmer =
        std::make_unique<QuietRunner>(database->m_configuration.logTrimDelay, [self] { self->trimLog(); });
    // A log left by an earlier run goes too.
    database->m_logTrimmer->poke();
    return database;
}

std::shared_ptr<Database> Database::openInMemory(Configuration configuration)
{
    std::shared_ptr<Database> database(new Database(std::move(configuration)));
    database->m_inMemory = true;
    database->m_writer = database->openConnection(Connection::Mode::Memory);
    return database;
}

int Database::walHook(void* context, sqlite3* db, const char* name, int pages)
{
    auto* self = static_cast<Database*>(context);
    // Until the structure check has answered, what is written stays in the log: a file found damaged is
    // left as it was found, the copies made meanwhile beside it.
    if (!self->isIntegrityVerified())
        return SQLITE_OK;
    if (pages >= writerCheckpointPages) {
        // A background copy cannot catch up with a log that keeps growing while it copies, and only a
        // checkpoint that copies the whole log lets the next write start it anew; so the writer copies
        // the rest itself, between two transactions. A background copy still running is left to finish
        // (no new one starts past this length) and the next commit tries again: a checkpoint that
        // finds the other one running copies nothing.
        std::unique_lock lock(self->m_checkpointMutex, std::try_to_lock);
        if (lock.owns_lock())
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    // A log that was started anew is shorter than at the last copy.
    if (pages < self->m_logPagesAtCheckpoint)
        self->m_logPagesAtCheckpoint = 0;
    // Once per checkpointPages of new log, not after every commit past the threshold: while copies keep
    // coming the log cannot start anew, and a copy (with its two syncs) per commit would cost more disk
    // time than the commits themselves.
    if (pages - self->m_logPagesAtCheckpoint >= checkpointPages &&
        !self->m_checkpointPending.exchange(true)) {
        self->m_logPagesAtCheckpoint = pages;
        std::weak_ptr<Database> weak = self->weak_from_this();
        backgroundPool().start([weak] {
            Velmor::CrashCapture::prepareThread();
            if (const auto database = weak.lock())
                database->checkpointInBackground();
        });
    }
    return SQLITE_OK;
}

Connection& Database::checkpointer()
{
    if (!m_checkpointer) {
        auto connection = std::make_unique<Connection>(m_path, Connection::Mode::ReadWriteCreate);
        // Never waits: a checkpoint that would have to wait for the writer or a reader gives up and is
        // tried again later, rather than hold up the copies meanwhile.
        sqlite3_busy_timeout(connection->handle(), 0);
        // A connection learns that the file is in WAL mode only when it first reads it; until then
        // a checkpoint on it does nothing and reports success, and the writer ends up doing every
        // checkpoint itself, in the middle of a copy.
        connection->fetchValue(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        m_checkpointer = std::move(connection);
    }
    return *m_checkpointer;
}

void Database::trimLog()
{
    // A checkpoint writes into the file: not before the file is known to be sound.
    awaitIntegrity();
    std::lock_guard lock(m_checkpointMutex);
    // A check that gave up (the database is being let go of) leaves the file unknown: not written over.
    if (m_damaged || !isIntegrityVerified())
        return;
    try {
        // First the copy, beside the writer: a truncating checkpoint holds off every write while it copies,
        // and a long log left by a burst or an earlier run takes seconds to copy.
        int logFrames = 0;
        int copiedFrames = 0;
        sqlite3* handle = checkpointer().handle();
        int rc =
            sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
        // Then, with nothing left to copy, the log is cut to nothing; a reader still in an older state of the
        // file, or a write under way, makes it give up (SQLITE_BUSY) until the next commit or the end of a
        // read.
        if (rc == SQLITE_OK && copiedFrames == logFrames)
            rc = sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        else
            rc = SQLITE_BUSY;
        m_trimPending = rc != SQLITE_OK;
    } catch (const DatabaseError&) {
        m_trimPending = true;
    }
}

void Database::checkpointInBackground()
{
    std::lock_guard lock(m_checkpointMutex);
    // Copying the log into a damaged file would write over what is left of it.
    if (m_damaged || !isIntegrityVerified()) {
        m_checkpointPending = false;
        return;
    }
    try {
        checkpointer();
        // PASSIVE never waits for the writer or readers: it copies what it can.
        sqlite3_wal_checkpoint_v2(m_checkpointer->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr);
        // While copies keep coming the log never gets copied whole, and then SQLite leaves the pages it
        // copied unsynced: the checkpoint that finally completes, the writer's own, would have to write
        // them all out. Syncing them here keeps that work off the writer.
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(m_checkpointer->handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) ==
                SQLITE_OK &&
            file && file->pMethods)
            file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
    } catch (const DatabaseError&) {
        // The next commit past the threshold tries again; the log only grows meanwhile.
    }
    m_checkpointPending = false;
}

void Database::verifyIntegrityInBackground(std::function<void()> onSound, IntegrityCheck::Share share)
{
    if (m_inMemory || m_integrityCheckOwner)
        return;
    m_integrityCheckOwner = std::make_unique<IntegrityCheck>(
        [path = m_path, starting = m_configuration.integrityCheckStarting,
         onSound = std::move(onSound)](const std::atomic<bool>& stop) {
            if (starting)
                starting(stop);
            {
                // One statement, so one read transaction: the file as it was when the check began,
                // whatever is written beside it meanwhile.
                Connection checker(path, Connection::Mode::ReadOnly);
                // SQLite's own way to end a statement under way: the handler answers non-zero.
                sqlite3_progress_handler(
                    checker.handle(), 1000,
                    [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                    const_cast<std::atomic<bool>*>(&stop));
                try {
                    verifyIntegrity(checker);
                } catch (const DatabaseError& error) {
                    if (stop && error.primaryResultCode() == SQLITE_INTERRUPT)
                        return false;
                    throw;
                }
            }
            if (onSound)
                onSound();
            return true;
        },
        [this](const std::exception_ptr& failure) {
            // A file whose soundness is not known is treated as damaged: it is never written.
            try {
                std::rethrow_exception(failure);
            } catch (const DatabaseError& error) {
                if (isDamage(error.resultCode()))
                    noteError(error);
                else
                    noteError(DatabaseError(SQLITE_CORRUPT, QStringLiteral("the integrity check failed: ") +
                                                                error.logDescription()));
            } catch (const std::exception& error) {
                noteError(DatabaseError(SQLITE_CORRUPT, QStringLiteral("the integrity check failed: ") +
                                                            QString::fromUtf8(error.what())));
            } catch (...) {
                noteError(DatabaseError(SQLITE_CORRUPT, QStringLiteral("the integrity check failed")));
            }
        },
        share);
    // Published before its thread runs: a reader that found no check would take the file as verified.
    m_integrityCheck.store(m_integrityCheckOwner.get(), std::memory_order_release);
    m_integrityCheckOwner->start();
}

void Database::awaitIntegrity()
{
    if (IntegrityCheck* check = m_integrityCheck.load(std::memory_order_acquire))
        check->awaitAnswer();
}

bool Database::truncateLog()
{
    if (m_inMemory)
        return true;
    // A checkpoint writes into the file: not before the file is known to be sound.
    awaitIntegrity();
    if (!isIntegrityVerified())
        return false;
    // A background copy running at the same time would make this one give up at once.
    std::lock_guard checkpointLock(m_checkpointMutex);
    return guarded([&] {
        refuseIfDamaged();
        WriteScope scope(*this, false);
        const int result = sqlite3_wal_checkpoint_v2(scope.connection().handle(), "main",
                                                     SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        scope.commit();
        if (result == SQLITE_BUSY)
            return false;
        if (result != SQLITE_OK)
            throw DatabaseError(result, QString::fromUtf8(sqlite3_errmsg(scope.connection().handle())));
        return true;
    });
}

void Database::setDamageListener(DamageListener listener)
{
    std::lock_guard lock(m_damageMutex);
    m_damageListener = std::move(listener);
}

std::optional<DatabaseError> Database::damage() const
{
    std::lock_guard lock(m_damageMutex);
    return m_damage;
}

void Database::noteError(const Velmor::Error& error)
{
    const auto* databaseError = dynamic_cast<const DatabaseError*>(&error);
    if (!databaseError || !isDamage(databaseError->resultCode()))
        return;
    DamageListener listener;
    {
        // Recorded before the flag is seen: whoever finds the flag set finds the error too.
        std::lock_guard lock(m_damageMutex);
        if (m_damaged)
            return;
        m_damage = *databaseError;
        m_damaged = true;
        listener = m_damageListener;
    }
    if (listener)
        listener(error);
}

void Database::refuseIfDamaged() const
{
    if (m_damaged)
        throw DatabaseError(SQLITE_CORRUPT,
                            QStringLiteral("database disk image is malformed; it is no longer written to"));
}

void Database::releaseMemory()
{
    {
        std::lock_guard lock(m_readersMutex);
        for (Connection* reader : m_idleReaders)
            sqlite3_db_release_memory(reader->handle());
    }
    releaseWriterMemory();
}

void Database::releaseWriterMemory()
{
    std::unique_lock writer(m_writerMutex, std::try_to_lock);
    if (writer.owns_lock() && m_writer)
        sqlite3_db_release_memory(m_writer->handle());
}

quint64 Database::addCommitListener(CommitListener listener)
{
    std::lock_guard lock(m_listenersMutex);
    const quint64 token = m_nextListener++;
    m_listeners.emplace(token, std::move(listener));
    return token;
}

void Database::removeCommitListener(quint64 token)
{
    std::lock_guard lock(m_listenersMutex);
    m_listeners.erase(token);
}

void Database::notify(const QSet<QString>& tables)
{
    if (tables.isEmpty())
        return;
    std::vector<CommitListener> listeners;
    {
        std::lock_guard lock(m_listenersMutex);
        for (const auto& [token, listener] : m_listeners)
            listeners.push_back(listener);
    }
    for (const auto& listener : listeners)
        listener(tables);
}

QThreadPool& Database::backgroundPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setObjectName(QStringLiteral("Pellorin database observation"));
        // The pool is kept for the whole process, but its work and threads must end before the
        // application object does: a fetch still running past it posts its answer into what the
        // application took down, and a store let go there is taken down without it. Bounded, so that a
        // task that never ends cannot keep the program from ending.
        qAddPostRoutine([] { backgroundPool().waitForDone(poolEndWaitMs); });
        return p;
    }();
    return *pool;
}

std::unique_lock<std::mutex> Database::lockWriter()
{
    {
        std::lock_guard lock(m_waitingMutex);
        ++m_waitingWriters;
    }
    std::unique_lock writer(m_writerMutex);
    {
        std::lock_guard lock(m_waitingMutex);
        --m_waitingWriters;
    }
    m_writerTaken.notify_all();
    return writer;
}

void Database::yieldToWaitingWriters()
{
    std::unique_lock lock(m_waitingMutex);
    m_writerTaken.wait(lock, [this] { return m_waitingWriters == 0; });
}

int Database::waitingWriterCount() const
{
    std::lock_guard lock(m_waitingMutex);
    return m_waitingWriters;
}

Database::WriteScope::WriteScope(Database& database, bool transaction)
    : m_database(database)
    , m_lock(database.lockWriter())
    , m_transaction(transaction)
{
    Connection& connection = *m_database.m_writer;
    connection.discardChangedTables();
    if (m_transaction)
        connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

Database::WriteScope::~WriteScope()
{
    if (m_done)
        return;
    Connection& connection = *m_database.m_writer;
    if (connection.inTransaction()) {
        try {
            connection.executeScript(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError&) {
            // SQLite may already have rolled back on its own (after SQLITE_FULL, for one).
        }
    }
    // Work done outside a transaction has committed statement by statement: announce it.
    const QSet<QString> tables = connection.takeChangedTables();
    m_lock.unlock();
    if (!m_transaction)
        m_database.notify(tables);
}

void Database::WriteScope::commit()
{
    Connection& connection = *m_database.m_writer;
    // Damage met by any statement of this transaction (or by a reader meanwhile): what it wrote goes
    // back instead of into the damaged file.
    m_database.refuseIfDamaged();
    if (!m_database.m_inMemory && hasMoved(connection))
        throw DatabaseError(SQLITE_READONLY_DBMOVED,
                            QStringLiteral("the database file was deleted or moved while in use"));
    if (m_transaction)
        connection.execute(QStringLiteral("COMMIT"));
    m_done = true;
    const QSet<QString> tables = connection.takeChangedTables();
    m_lock.unlock();
    if (m_database.m_logTrimmer)
        m_database.m_logTrimmer->poke();
    m_database.notify(tables);
}

Database::ReadScope::ReadScope(Database& database)
    : m_database(database)
{
    if (m_database.m_inMemory) {
        m_memoryLock = m_database.lockWriter();
        m_connection = m_database.m_writer.get();
    } else {
        m_connection = m_database.acquireReader();
    }
    try {
        m_connection->execute(QStringLiteral("BEGIN DEFERRED"));
    } catch (...) {
        if (!m_database.m_inMemory)
            m_database.releaseReader(m_connection);
        throw;
    }
}

Database::ReadScope::~ReadScope()
{
    if (!m_done && m_connection->inTransaction()) {
        try {
            m_connection->executeScript(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError&) {
        }
    }
    if (m_database.m_inMemory)
        m_connection->discardChangedTables();
    else
        m_database.releaseReader(m_connection);
}

void Database::ReadScope::commit()
{
    m_done = true;
    m_connection->execute(QStringLiteral("COMMIT"));
}

Connection* Database::acquireReader()
{
    std::unique_lock lock(m_readersMutex);
    while (m_idleReaders.empty()) {
        if (m_readerCount < std::max(1, m_configuration.maximumReaderCount)) {
            ++m_readerCount; // holds the place while the connection opens unlocked
            lock.unlock();
            std::unique_ptr<Connection> connection;
            try {
                connection = openConnection(Connection::Mode::ReadOnly);
                connection->executeScript(QStringLiteral("PRAGMA query_only = ON"));
                connection->executeScript(readerCache);
            } catch (...) {
                lock.lock();
                --m_readerCount;
                m_readerAvailable.notify_one();
                throw;
            }
            lock.lock();
            m_readers.push_back(std::move(connection));
            return m_readers.back().get();
        }
        m_readerAvailable.wait(lock);
    }
    Connection* connection = m_idleReaders.back();
    m_idleReaders.pop_back();
    return connection;
}

void Database::releaseReader(Connection* connection)
{
    {
        std::lock_guard lock(m_readersMutex);
        m_idleReaders.push_back(connection);
    }
    m_readerAvailable.notify_one();
    // This may have been the reader that kept the log from being cut back.
    if (m_trimPending && m_logTrimmer)
        m_logTrimmer->poke();
}

} // namespace Pellorin
