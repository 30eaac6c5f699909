#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Database/Database.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinCore/Log.h"

#include <sqlite3.h>

#include <QDirIterator>
#include <QFileInfo>

namespace Pellorin {

namespace {

// A link is counted as itself, never as what it points to: nothing outside the store's folder is ours.
qint64 fileBytes(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() ? info.size() : 0;
}

qint64 folderBytes(const QString& folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    return bytes;
}

struct PageCounts {
    qint64 total = 0;
    qint64 free = 0;
    bool incremental = false;
};

qint64 pragmaValue(Connection& db, const QString& name)
{
    const auto value = db.fetchValue(QStringLiteral("PRAGMA ") + name);
    const auto* number = value ? std::get_if<qint64>(&value->storage()) : nullptr;
    return number ? *number : 0;
}

PageCounts pageCounts(Database& database)
{
    return database.read([](Connection& db) {
        // 2: incremental.
        return PageCounts{pragmaValue(db, QStringLiteral("page_count")),
                          pragmaValue(db, QStringLiteral("freelist_count")),
                          pragmaValue(db, QStringLiteral("auto_vacuum")) == 2};
    });
}

// A file is written anew only once, and only for a share of free pages worth the time it takes.
constexpr qint64 rewriteShare = 8;

} // namespace

bool ClipStore::reclaimFreeSpace()
{
    const std::shared_ptr<Database> db = database();
    if (db->isInMemory())
        return true;
    PageCounts pages = pageCounts(*db);
    if (pages.free == 0)
        return true;
    if (!pages.incremental) {
        if (pages.free * rewriteShare < pages.total)
            return false;
        // VACUUM writes the whole file again, with the page map that lets free pages go at any time later
        // (auto_vacuum, which the opening asked for), into the write-ahead log: a kill on the way leaves
        // the file as it was. It holds the writer throughout, so it gives up as soon as a copy waits.
        const bool rewritten = db->writeWithoutTransaction([&](Connection& connection) {
            connection.execute(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
            struct Watch {
                Database& database;
                const std::function<void()>& progress;
                const std::atomic<bool>& stopped;
            } watch{*db, m_rewriteProgress, m_longWorkStopped};
            sqlite3_progress_handler(
                connection.handle(), 1000,
                [](void* context) {
                    const auto* w = static_cast<Watch*>(context);
                    if (w->progress)
                        w->progress();
                    return w->database.waitingWriterCount() > 0 || w->stopped.load() ? 1 : 0;
                },
                &watch);
            bool done = true;
            try {
                connection.execute(QStringLiteral("VACUUM"));
            } catch (const DatabaseError& error) {
                if (error.primaryResultCode() != SQLITE_INTERRUPT) {
                    sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
                    throw;
                }
                done = false;
            }
            sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
            return done;
        });
        if (!rewritten) {
            throwIfStopped();
            PellorinLog::storage().info(
                QStringLiteral("Giving back free space gave way to a copy; it is tried again later"));
            return false;
        }
    }
    for (qint64 before = -1; (pages = pageCounts(*db)).free > 0 && pages.free != before;) {
        before = pages.free;
        throwIfStopped();
        db->yieldToWaitingWriters();
        db->writeWithoutTransaction([](Connection& connection) {
            // One row per page given back.
            connection.forEachRow(QStringLiteral("PRAGMA incremental_vacuum(%1)").arg(reclaimStepPages), {},
                                  [](const Row&) {});
        });
    }
    // The file is cut to its new length as the log is copied into it.
    return db->truncateLog() && pages.free == 0;
}

qint64 ClipStore::bytesOnDisk() const
{
    // The files' sizes alone: they may be told while the schema steps run.
    const std::shared_ptr<Database> current = currentDatabase();
    qint64 bytes = folderBytes(blobStore().directory);
    if (!current->isInMemory()) {
        // The write-ahead log holds every change since the last checkpoint, often more than the file itself.
        for (const QLatin1String suffix : {QLatin1String(""), QLatin1String("-wal"), QLatin1String("-shm")})
            bytes += fileBytes(current->path() + suffix);
    }
    return bytes;
}

} // namespace Pellorin
