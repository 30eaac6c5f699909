#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/MemoryPayloadFolders.h"
#include "PellorinStorage/PrivateFiles.h"
#include "PellorinStorage/Schema.h"
#include "PellorinStorage/SearchQuery.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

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

std::shared_ptr<ClipStore> ClipStore::open(const QString& directory, const QString& deviceID)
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
    Database::Configuration onDisk = configuration();
    onDisk.verifyIntegrity = true;
    auto database = Database::openPool(databasePath, std::move(onDisk));
    return std::make_shared<ClipStore>(std::move(database), QDir(directory).filePath(blobFolderName),
                                       deviceID);
}

std::shared_ptr<ClipStore> ClipStore::inMemory(const QString& deviceID)
{
    const QString blobDirectory = MemoryPayloadFolders::create();
    auto database = Database::openInMemory(configuration());
    auto store = std::make_shared<ClipStore>(std::move(database), blobDirectory, deviceID);
    store->m_removesBlobDirectory = true;
    return store;
}

ClipStore::~ClipStore()
{
    if (m_removesBlobDirectory)
        MemoryPayloadFolders::remove(m_blobs.directory);
}

ClipStore::ClipStore(std::shared_ptr<Database> writer, const QString& blobDirectory, const QString& deviceID)
    : m_writer(std::move(writer))
    , m_blobs{blobDirectory}
    , m_deviceID(deviceID)
{
    Schema::migrator().migrate(*m_writer);
}

void ClipStore::setDamageListener(std::function<void()> listener)
{
    m_writer->setDamageListener(std::move(listener));
}

ClipStore::Statistics ClipStore::statistics() const
{
    return m_writer->read([](Connection& db) {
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
