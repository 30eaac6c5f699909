#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/MemoryPayloadFolders.h"
#include "PellorinStorage/PrivateFiles.h"
#include "PellorinStorage/Schema.h"
#include "PellorinStorage/SearchQuery.h"
#include "PellorinCore/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>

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

// Whether the file at path records every schema step, so opening it writes nothing; any failure to tell
// answers no. The connection that asked is handed back open, when there was one.
bool isSchemaCurrent(const QString& path, std::unique_ptr<Connection>& asker)
{
    try {
        asker = std::make_unique<Connection>(path, Connection::Mode::ReadOnly);
        return Schema::migrator().isCurrent(*asker);
    } catch (const std::exception&) {
        asker.reset();
        return false;
    }
}

} // namespace

std::shared_ptr<ClipStore> ClipStore::open(const QString& directory, const QString& deviceID,
                                           Verification verification)
{
    return open(directory, deviceID, verification, {});
}

std::shared_ptr<ClipStore> ClipStore::open(const QString& directory, const QString& deviceID,
                                           Verification verification,
                                           std::function<void()> integrityCheckStarting)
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
    // A migration writes into the file, so a file that needs one is checked before anything else.
    std::unique_ptr<Connection> schemaReader;
    const bool checkLater =
        verification == Verification::inBackground && isSchemaCurrent(databasePath, schemaReader);
    // The first connection to a file whose write-ahead log was left behind rebuilds the log's index by
    // reading the whole log, tens of milliseconds for a big one. While the connection that asked stays
    // open, the writer finds that index built instead of building it again. A file that is checked or
    // migrated first gets nothing held open beside it.
    if (!checkLater)
        schemaReader.reset();
    Database::Configuration onDisk = configuration();
    onDisk.verifyIntegrity = !checkLater;
    onDisk.integrityCheckStarting = std::move(integrityCheckStarting);
    auto database = Database::openPool(databasePath, std::move(onDisk));
    schemaReader.reset();
    auto store =
        std::make_shared<ClipStore>(Key{}, database, QDir(directory).filePath(blobFolderName), deviceID);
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
        database->verifyIntegrityInBackground([copies = store->m_unverified] { copies->close(); });
    }
    return store;
}

std::shared_ptr<ClipStore> ClipStore::inMemory(const QString& deviceID)
{
    const QString blobDirectory = MemoryPayloadFolders::create();
    auto database = Database::openInMemory(configuration());
    auto store = std::make_shared<ClipStore>(Key{}, std::move(database), blobDirectory, deviceID);
    store->m_removesBlobDirectory = true;
    return store;
}

ClipStore::~ClipStore()
{
    if (m_removesBlobDirectory)
        MemoryPayloadFolders::remove(m_blobs.directory);
}

std::shared_ptr<Database> ClipStore::database() const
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

void ClipStore::fallBackToMemory(const Velmor::Error& error)
{
    std::lock_guard ingestLock(m_ingestMutex);
    if (isFallenBackToMemory())
        return;
    PellorinLog::storage().error(
        QStringLiteral("The database file is damaged or gone; it is no longer written to "
                       "and the history goes on in memory: ") +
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
    if (m_damageListener)
        m_damageListener(error);
}

ClipStore::ClipStore(Key, std::shared_ptr<Database> writer, const QString& blobDirectory,
                     const QString& deviceID)
    : m_writer(std::move(writer))
    , m_blobs{blobDirectory}
    , m_deviceID(deviceID)
{
    Schema::migrator().migrate(*m_writer);
}

void ClipStore::setDamageListener(DamageListener listener)
{
    // Under the lock the listener is called with: once this returns, the old one is never called again.
    std::lock_guard lock(m_damageListenerMutex);
    m_damageListener = std::move(listener);
}

void ClipStore::releaseMemory() const
{
    database()->releaseMemory();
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
