#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/KeptCopies.h"
#include "PellorinStorage/MemoryPayloadFolders.h"
#include "PellorinStorage/PrivateFiles.h"
#include "PellorinStorage/Schema.h"
#include "PellorinStorage/SearchQuery.h"
#include "PellorinCore/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>

#include <sqlite3.h>

#include <thread>
#include <utility>

namespace Pellorin {

namespace {
const QString databaseFileName = QStringLiteral("Pellorin.sqlite");
const QString blobFolderName = QStringLiteral("Blobs");
} // namespace

Database::Configuration ClipStore::configuration()
{
    Database::Configuration configuration;
    configuration.label = QStringLiteral("Pellorin");
    configuration.prepareConnection = [](Connection& connection) {
        connection.executeScript(QStringLiteral("PRAGMA secure_delete = ON"));
        SearchQuery::registerOn(connection);
    };
    return configuration;
}

namespace {

// A copy that keeps the texts of the error's own type.
std::shared_ptr<const Velmor::Error> copyOfError(const Velmor::Error& error)
{
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error))
        return std::make_shared<DatabaseError>(*database);
    return std::make_shared<Velmor::Error>(error);
}

// What the file at path records of the schema steps; fresh when that cannot be told (the opening then
// finds out, as for a new file). The connection that asked is handed back open, when there was one.
Migrator::FileState schemaState(const QString& path, std::unique_ptr<Connection>& asker)
{
    try {
        asker = std::make_unique<Connection>(path, Connection::Mode::ReadOnly);
        return Schema::migrator().state(*asker);
    } catch (const std::exception&) {
        asker.reset();
        return Migrator::FileState::fresh;
    }
}

} // namespace

std::shared_ptr<ClipStore> ClipStore::open(const QString& directory, const QString& deviceID,
                                           Verification verification)
{
    return open(directory, deviceID, verification, OpeningHooks{});
}

std::shared_ptr<ClipStore> ClipStore::open(const QString& directory, const QString& deviceID,
                                           Verification verification, OpeningHooks hooks)
{
    PrivateFiles::createFolders(directory, QStringLiteral("create the data folder"));
    const QString databasePath = QDir(directory).filePath(databaseFileName);
    // SQLite gives new -wal and -shm files the mode of the database file, so a private database file
    // keeps them private; ones left by an earlier run are checked like it.
    const QString operation = QStringLiteral("create the database file");
    PrivateFiles::preparePrivateFile(databasePath, operation);
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        PrivateFiles::refuseLink(databasePath + suffix, operation);
        if (QFileInfo::exists(databasePath + suffix))
            PrivateFiles::preparePrivateFile(databasePath + suffix, operation);
    }
    // A migration writes into the file, so a file that needs one is checked before anything else: before
    // opening, or on the thread of its upgrade, before its first step. A new file has nothing to check,
    // and its steps take milliseconds; a file of a newer program is refused here, unchanged.
    std::unique_ptr<Connection> schemaReader;
    const Migrator::FileState state = verification == Verification::inBackground
                                          ? schemaState(databasePath, schemaReader)
                                          : Migrator::FileState::fresh;
    const bool checkLater = state == Migrator::FileState::current;
    const bool upgradeLater = state == Migrator::FileState::older;
    // The first connection to a file whose write-ahead log was left behind rebuilds the log's index by
    // reading the whole log, tens of milliseconds for a big one. While the connection that asked stays
    // open, the writer finds that index built instead of building it again. A file that is checked or
    // migrated first gets nothing held open beside it.
    if (!checkLater)
        schemaReader.reset();
    Database::Configuration onDisk = configuration();
    onDisk.verifyIntegrity = !checkLater && !upgradeLater;
    if (hooks.integrityCheckStarting)
        onDisk.integrityCheckStarting =
            [starting = std::move(hooks.integrityCheckStarting)](const std::atomic<bool>&) { starting(); };
    auto database = Database::openPool(databasePath, std::move(onDisk));
    schemaReader.reset();
    if (!upgradeLater)
        Schema::migrator().migrate(*database);
    auto store =
        std::make_shared<ClipStore>(Key{}, database, QDir(directory).filePath(blobFolderName), deviceID);
    store->m_directory = directory;
    database->setDamageListener([weak = std::weak_ptr<ClipStore>(store)](const Velmor::Error& error) {
        auto self = weak.lock();
        if (!self)
            return;
        self->fallBackToMemory(error);
        // This may run on the file check's own thread, and the program may have let go of the store
        // meanwhile (a quit right after the start). The store's end waits for that thread, so the last
        // reference is never dropped here.
        Database::backgroundPool().start([self = std::move(self)] {});
    });
    if (checkLater) {
        store->m_unverified = std::make_shared<UnverifiedCopies>(unverifiedBudget);
        // Not the store: the last reference to it must never be dropped on the check's thread.
        // Nothing waits for this answer in the ordinary course: copies are stored meanwhile, and only
        // copies beyond the budget and the maintenance pass wait for it. So the check of a big file takes
        // only processor time that nobody else wants: at a million items it reads the file for seconds,
        // beside the user's first searches.
        const auto share = QFileInfo(databasePath).size() >= hooks.idleCheckFromBytes
                               ? IntegrityCheck::Share::idle
                               : IntegrityCheck::Share::normal;
        database->verifyIntegrityInBackground([copies = store->m_unverified] { copies->close(); }, share);
    }
    if (upgradeLater) {
        database->verifyIntegrityInBackground();
        store->startUpgrade(store, database, std::move(hooks.upgradeStepStarting));
    }
    return store;
}

// The steps of a big history take minutes (the full-text index is built anew by some), and the program
// must be up and taking copies meanwhile: they run on a thread of their own, and copies wait in the
// capture's queue until they end. Nothing is stored in between two steps, and nothing is read with
// the queries of the new schema from a file that does not have it yet.
void ClipStore::startUpgrade(std::weak_ptr<ClipStore> weak, std::shared_ptr<Database> file,
                             std::function<void(const QString&)> stepStarting)
{
    m_upgrade = std::make_shared<SchemaUpgrade>(std::move(file), Schema::migrator());
    // The store, not held: the upgrade's thread must never drop the last reference to it (its end
    // waits for that thread), so a reference taken there is let go on the pool.
    const auto letGo = [](std::shared_ptr<ClipStore> self) {
        if (self)
            Database::backgroundPool().start([self = std::move(self)] {});
    };
    SchemaUpgrade::Hooks hooks;
    hooks.settle = [weak, letGo](const std::exception_ptr& failure) {
        auto self = weak.lock();
        if (!self || !failure)
            return letGo(std::move(self));
        try {
            std::rethrow_exception(failure);
        } catch (const Velmor::Error& error) {
            self->fallBackToMemory(error, QStringLiteral("The database file could not be upgraded"));
        } catch (const std::exception& error) {
            self->fallBackToMemory(DatabaseError(SQLITE_ERROR, QString::fromUtf8(error.what())),
                                   QStringLiteral("The database file could not be upgraded"));
        }
        letGo(std::move(self));
    };
    hooks.ended = [weak, letGo] {
        auto self = weak.lock();
        if (self)
            self->refreshObservations();
        letGo(std::move(self));
    };
    hooks.stepStarting = std::move(stepStarting);
    m_upgrade->start(std::move(hooks));
}

void ClipStore::finishUpgrade(std::chrono::milliseconds limit)
{
    if (!m_upgrade || m_upgrade->awaitFor(limit))
        return;
    m_upgrade->stop();
}

void ClipStore::awaitFileCheck() const
{
    // The check of a big file reads for seconds on idle processor time; the quit does not wait for it
    // on behalf of work that would only start after it.
    while (!currentDatabase()->isIntegrityVerified()) {
        throwIfStopped();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After a switch to memory there is nothing left to wait for.
    currentDatabase()->awaitIntegrity();
}

void ClipStore::throwIfStopped() const
{
    if (m_longWorkStopped.load())
        throw Velmor::CancellationError();
}

qsizetype ClipStore::keepForNextStart(const QList<QueuedClip>& clips)
{
    if (m_directory.isEmpty() || clips.isEmpty())
        return 0;
    QList<KeptCopies::Copy> copies;
    copies.reserve(clips.size());
    for (const QueuedClip& clip : clips)
        copies.append({clip.clip, clip.plainTextOnly});
    const qsizetype kept =
        KeptCopies::append(QDir(m_directory).filePath(QLatin1String(KeptCopies::fileName)), copies);
    PellorinLog::storage().notice(
        QStringLiteral("%1 copies made during the database upgrade are kept for the next start").arg(kept));
    return kept;
}

qsizetype ClipStore::storeKeptCopies()
{
    if (m_directory.isEmpty())
        return 0;
    const QString path = QDir(m_directory).filePath(QLatin1String(KeptCopies::fileName));
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return 0;
    awaitUpgrade();
    if (isFallenBackToMemory())
        return 0;
    const QList<KeptCopies::Copy> copies = KeptCopies::read(path);
    qsizetype stored = 0;
    // In bursts as capture stores them, each copy with the result it would have had alone.
    constexpr qsizetype burst = 100;
    for (qsizetype from = 0; from < copies.size(); from += burst) {
        QList<QueuedClip> clips;
        for (const KeptCopies::Copy& copy : copies.mid(from, burst))
            clips.append({copy.clip, copy.plainTextOnly});
        for (const QueuedResult& outcome : ingest(clips)) {
            if (!outcome.error) {
                ++stored;
                continue;
            }
            try {
                std::rethrow_exception(outcome.error);
            } catch (const Velmor::Error& error) {
                PellorinLog::storage().error(
                    QStringLiteral("A copy kept from the last run could not be stored: ") +
                    error.logDescription());
            } catch (const std::exception& error) {
                PellorinLog::storage().error(
                    QStringLiteral("A copy kept from the last run could not be stored: ") +
                    QString::fromUtf8(error.what()));
            }
        }
    }
    // Not into a file that was found damaged meanwhile: they stay kept for a start with a sound one.
    if (isFallenBackToMemory())
        return stored;
    KeptCopies::remove(path);
    if (!copies.isEmpty())
        PellorinLog::storage().notice(
            QStringLiteral("Stored %1 of %2 copies kept from the last run").arg(stored).arg(copies.size()));
    return stored;
}

void ClipStore::awaitUpgrade() const
{
    if (m_upgrade && m_upgrade->await() == SchemaUpgrade::Outcome::stopped)
        throw Velmor::CancellationError();
}

void ClipStore::refreshObservations() const
{
    std::vector<std::shared_ptr<ObservationCore>> observations;
    {
        std::lock_guard lock(m_backingMutex);
        for (const auto& weak : m_observations) {
            if (auto observation = weak.lock())
                observations.push_back(std::move(observation));
        }
    }
    for (const auto& observation : observations)
        observation->refresh();
}

std::shared_ptr<ClipStore> ClipStore::inMemory(const QString& deviceID)
{
    const QString blobDirectory = MemoryPayloadFolders::create();
    auto database = Database::openInMemory(configuration());
    Schema::migrator().migrate(*database);
    auto store = std::make_shared<ClipStore>(Key{}, std::move(database), blobDirectory, deviceID);
    store->m_removesBlobDirectory = true;
    return store;
}

ClipStore::~ClipStore()
{
    // The steps' thread first: it may still settle into this store.
    if (m_upgrade)
        m_upgrade->stop();
    if (m_removesBlobDirectory)
        MemoryPayloadFolders::remove(m_blobs.directory);
}

std::shared_ptr<Database> ClipStore::database() const
{
    awaitUpgrade();
    return currentDatabase();
}

std::shared_ptr<Database> ClipStore::currentDatabase() const
{
    std::lock_guard lock(m_backingMutex);
    return m_writer;
}

BlobStore ClipStore::blobStore() const
{
    std::lock_guard lock(m_backingMutex);
    return m_blobs;
}

bool ClipStore::isFallenBackToMemory() const
{
    std::lock_guard lock(m_backingMutex);
    return m_damaged != nullptr;
}

void ClipStore::track(std::weak_ptr<ObservationCore> observation) const
{
    std::lock_guard lock(m_backingMutex);
    std::erase_if(m_observations, [](const std::weak_ptr<ObservationCore>& o) { return o.expired(); });
    m_observations.push_back(std::move(observation));
}

void ClipStore::fallBackToMemory(const Velmor::Error& error, const QString& reason)
{
    std::lock_guard ingestLock(m_ingestMutex);
    if (isFallenBackToMemory())
        return;
    PellorinLog::storage().error(
        (reason.isEmpty() ? QStringLiteral("The database file is damaged or gone") : reason) +
        QStringLiteral("; it is no longer written to and the history goes on in memory: ") +
        error.logDescription());
    std::shared_ptr<Database> memory;
    QString memoryFolder;
    try {
        memoryFolder = MemoryPayloadFolders::create();
        memory = Database::openInMemory(configuration());
        Schema::migrator().migrate(*memory);
    } catch (const Velmor::Error& memoryError) {
        // The damaged file still refuses every write; copies fail and are reported one by one.
        PellorinLog::storage().error(QStringLiteral("Could not make the in-memory database: ") +
                                     memoryError.logDescription());
        return;
    }
    std::vector<std::shared_ptr<ObservationCore>> observations;
    {
        std::lock_guard lock(m_backingMutex);
        if (m_damaged)
            return;
        m_damaged = std::exchange(m_writer, memory);
        m_blobs = BlobStore{memoryFolder};
        m_removesBlobDirectory = true;
        for (const auto& weak : m_observations) {
            if (auto observation = weak.lock())
                observations.push_back(std::move(observation));
        }
    }
    for (const auto& observation : observations)
        observation->moveTo(memory);
    // Copies stored while the file's check ran were acknowledged: they go on in memory with the rest.
    if (m_unverified) {
        const std::vector<UnverifiedCopies::Copy> copies = m_unverified->close();
        qsizetype kept = 0;
        for (const UnverifiedCopies::Copy& copy : copies) {
            try {
                ingestOne(copy.clip, copy.plainTextOnly);
                ++kept;
            } catch (const Velmor::Error& copyError) {
                PellorinLog::storage().error(QStringLiteral("A copy stored while the database was checked "
                                                            "could not be kept in memory: ") +
                                             copyError.logDescription());
            } catch (const std::exception& copyError) {
                PellorinLog::storage().error(QStringLiteral("A copy stored while the database was checked "
                                                            "could not be kept in memory: ") +
                                             QString::fromUtf8(copyError.what()));
            }
        }
        if (!copies.empty())
            PellorinLog::storage().notice(
                QStringLiteral("%1 of %2 copies stored while the database was checked go on in memory")
                    .arg(kept)
                    .arg(copies.size()));
    }
    std::lock_guard lock(m_damageListenerMutex);
    m_fallBackError = copyOfError(error);
    if (m_damageListener)
        m_damageListener(error);
}

ClipStore::ClipStore(Key, std::shared_ptr<Database> writer, const QString& blobDirectory,
                     const QString& deviceID)
    : m_writer(std::move(writer))
    , m_blobs{blobDirectory}
    , m_deviceID(deviceID)
{
}

void ClipStore::setDamageListener(DamageListener listener)
{
    // Under the lock the listener is called with: once this returns, the old one is never called again.
    std::lock_guard lock(m_damageListenerMutex);
    m_damageListener = std::move(listener);
    // The file's check and its upgrade start with the opening: one of them may have ended the use of the
    // file before the owner could listen. It is told all the same, once.
    if (m_fallBackError && m_damageListener)
        m_damageListener(*m_fallBackError);
}

void ClipStore::releaseMemory() const
{
    currentDatabase()->releaseMemory();
}

void ClipStore::releaseWriterMemory() const
{
    currentDatabase()->releaseWriterMemory();
}

ClipStore::Statistics ClipStore::statistics() const
{
    return database()->read([](Connection& db) {
        Statistics statistics;
        db.forEachRow(
            QStringLiteral(
                "SELECT COUNT(*), COALESCE(SUM(byteSize), 0) FROM clip_item WHERE deletedAt IS NULL"),
            {}, [&](const Row& row) {
                statistics.itemCount = row.isNull(0) ? 0 : row.int64(0);
                statistics.totalBytes = row.isNull(1) ? 0 : row.int64(1);
            });
        return statistics;
    });
}

} // namespace Pellorin
