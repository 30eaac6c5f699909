#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/PrivateFiles.h"
#include "PellorinStorage/Schema.h"
#include "PellorinStorage/SearchQuery.h"

#include <QDir>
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
    // SQLite gives its -wal and -shm files the mode of the database file, so this one call keeps all
    // three private.
    PrivateFiles::createFileIfMissing(databasePath, QStringLiteral("create the database file"));
    auto database = Database::openPool(databasePath, configuration());
    return std::make_shared<ClipStore>(std::move(database), QDir(directory).filePath(blobFolderName),
                                       deviceID);
}

std::shared_ptr<ClipStore> ClipStore::inMemory(const QString& deviceID)
{
    const QString blobDirectory = QDir(QDir::tempPath())
                                      .filePath(QStringLiteral("pellorin-") +
                                                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    auto database = Database::openInMemory(configuration());
    return std::make_shared<ClipStore>(std::move(database), blobDirectory, deviceID);
}

ClipStore::ClipStore(std::shared_ptr<Database> writer, const QString& blobDirectory, const QString& deviceID)
    : m_writer(std::move(writer))
    , m_blobs{blobDirectory}
    , m_deviceID(deviceID)
{
    Schema::migrator().migrate(*m_writer);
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

namespace Pellorin {

void ClipStore::writeChangeLog(Connection& db, const QString& entity, const QString& entityID,
                               const QString& op, const QDateTime& at)
{
    db.execute(QStringLiteral("INSERT INTO change_log (entity, entityID, op, changedAt) VALUES (?, ?, ?, ?)"),
               {entity, entityID, op, at});
}

void ClipStore::writeChangeLog(Connection& db, const QString& entity, const QStringList& entityIDs,
                               const QString& op, const QDateTime& at)
{
    // Up to 500 rows a statement, in the order given.
    for (const QStringList& chunk : chunked(entityIDs, inListChunkSize)) {
        QString sql = QStringLiteral("INSERT INTO change_log (entity, entityID, op, changedAt) VALUES ");
        QList<SqlValue> arguments;
        arguments.reserve(chunk.size() * 4);
        for (const QString& entityID : chunk) {
            sql += arguments.isEmpty() ? QStringLiteral("(?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?)");
            arguments += {entity, entityID, op, at};
        }
        db.execute(sql, arguments);
    }
}

QString ClipStore::changeLogID(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace Pellorin
