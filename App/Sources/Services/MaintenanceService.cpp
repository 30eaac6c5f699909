#include "Services/MaintenanceService.h"

#include "Support/AppSettings.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/Log.h"
#include "PellorinStorage/ClipEditing.h"
#include "PellorinStorage/ClipMaintenance.h"
#include "PellorinStorage/FileError.h"
#include "Support/AddressSpace.h"
#include "Support/DesktopThumbnailer.h"
#include "Support/FolderAccess.h"
#include "VelmorDiagnostics/RegularFile.h"
#include "Support/ReportPolicy.h"
#include "VelmorDiagnostics/Log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace Pellorin {

using Velmor::Log;

const QString MaintenanceService::backupTagName = QStringLiteral("CACHEDIR.TAG");
const QByteArray MaintenanceService::backupTagSignature =
    QByteArrayLiteral("Signature: 8a477f597d28d172789f06886806bc55");

namespace {

const QByteArray backupTagContent =
    MaintenanceService::backupTagSignature +
    QByteArrayLiteral("\n# This file was created by Pellorin: its clipboard history "
                      "is left out of backups.\n"
                      "# For information about cache directory tags see "
                      "https://bford.info/cachedir/\n");

FileError posixError(int code, const QString& operation)
{
    return FileError(code, operation, QString::fromLocal8Bit(std::strerror(code)));
}

// Our tag: a regular file (not a link) whose first line is the signature.
bool isOurTag(const QString& path)
{
    const std::optional<QByteArray> head = Velmor::RegularFile::read(path, 64 * 1024);
    return head && head->startsWith(MaintenanceService::backupTagSignature);
}

} // namespace

MaintenanceService::MaintenanceService(std::shared_ptr<ClipMaintenance> store,
                                       std::shared_ptr<ClipEditing> previews, AppSettings& settings,
                                       FolderAccess& folderAccess, QString dataDirectory, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_previews(std::move(previews))
    , m_settings(settings)
    , m_folderAccess(folderAccess)
    , m_dataDirectory(std::move(dataDirectory))
{
    // Passes may overlap (the hour and a settings change); the store serialises their writes.
    m_pool.setMaxThreadCount(2);
    m_pool.setThreadPriority(QThread::LowPriority);
    m_timer.setInterval(interval);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { run(); });
    // A limit the user changes applies at once, wherever it was changed; a value set again changes nothing
    // and runs nothing.
    for (const auto changed :
         {&AppSettings::retentionChanged, &AppSettings::maxItemsChanged, &AppSettings::maxStorageMBChanged})
        connect(&m_settings, changed, this, [this] { run(); });
    // The setting is written first, so the exclusion applied is the new value, in both directions.
    connect(&m_settings, &AppSettings::excludeHistoryFromBackupsChanged, this,
            &MaintenanceService::applyBackupExclusion);
}

MaintenanceService::~MaintenanceService()
{
    stop();
    m_pool.waitForDone();
}

void MaintenanceService::stop()
{
    m_stopped = true;
    m_timer.stop();
    // Work not begun is left for the next start; work under way ends at its next step, and the
    // thumbnailers running are killed.
    m_pool.clear();
    m_store->stopLongWork();
    DesktopThumbnailer::stopAll();
}

void MaintenanceService::waitForBackgroundWork()
{
    m_pool.waitForDone();
}

void MaintenanceService::start()
{
    run();
    addFilePreviews();
    applyBackupExclusion();
    m_timer.start();
}

std::optional<qint64> MaintenanceService::itemLimit(qint64 maxItems)
{
    if (maxItems < 1)
        return std::nullopt;
    return maxItems;
}

std::optional<qint64> MaintenanceService::byteLimit(qint64 maxStorageMB)
{
    if (maxStorageMB < 1)
        return std::nullopt;
    // A product that wrapped to a negative limit would delete every unpinned item.
    if (maxStorageMB > std::numeric_limits<qint64>::max() / bytesPerMB)
        return std::numeric_limits<qint64>::max();
    return maxStorageMB * bytesPerMB;
}

void MaintenanceService::run(std::function<void()> completion)
{
    if (m_stopped)
        return;
    const RetentionPeriod period = m_settings.retention();
    const std::optional<qint64> maxItems = itemLimit(m_settings.maxItems());
    const std::optional<qint64> maxBytes = byteLimit(m_settings.maxStorageMB());
    // The destructor waits for the pool, so `this` outlives every task; a completion queued to it is
    // dropped if it goes first.
    m_pool.start([this, store = m_store, period, maxItems, maxBytes, completion = std::move(completion)] {
        try {
            // Not before the file's check has answered (at the start; later passes find it answered):
            // nothing the pass writes may be copied into the file until then, so a long-neglected big
            // history's deletions would pile up in the log by the hundred megabytes, and the check,
            // which takes only idle processor time, gets less of it beside the pass.
            store->awaitFileCheck();
            // A clearing of the history that a quit cut short, then what another program took away.
            store->finishClearingHistory();
            store->restoreMissingIndexes();
            store->applyRetention(period, maxItems, maxBytes, QDateTime::currentDateTimeUtc());
            store->purgeTombstones(QDateTime::currentDateTimeUtc().addSecs(-tombstoneAge.count()));
            store->sweepOrphanFiles(QDateTime::currentDateTimeUtc().addSecs(-orphanAge.count()));
            // Before the space is given back: merging frees the pages of the segments it merged.
            store->mergeSearchIndex();
            // Last, so that the space the pass freed goes too.
            store->reclaimFreeSpace();
        } catch (const Velmor::Error& error) {
            if (error.isCancellation())
                PellorinLog::storage().notice(
                    QStringLiteral("The maintenance pass was stopped by the quit; the next start goes on"));
            else
                Log::error(QStringLiteral("Maintenance failed: ") + Log::describe(error),
                           reportPolicy(error));
        } catch (const std::exception& error) {
            Log::error(QStringLiteral("Maintenance failed: ") + Log::describe(error), reportPolicy(error));
        }
        // The pass walked the big tables and the search index through the writer, whose cache would hold
        // up to its whole size of those pages (16 MB with a big history) until the panel next closes;
        // copies read only the newest pages, which they read again at once.
        store->releaseWriterMemory();
        AddressSpace::giveBackFreedMemory();
        QMetaObject::invokeMethod(
            this,
            [this, completion] {
                if (completion)
                    completion();
                emit passFinished();
            },
            Qt::QueuedConnection);
    });
}

void MaintenanceService::addFilePreviews(std::function<void(int)> completion)
{
    const QStringList folders = m_folderAccess.folders();
    if (folders.isEmpty() || m_stopped) {
        if (completion)
            completion(0);
        return;
    }
    const QDateTime since = m_folderAccess.backfilledUntil();
    const QDateTime passStart = QDateTime::currentDateTimeUtc();
    m_pool.start([this, store = m_store, previews = m_previews, folders, since, passStart,
                  completion = std::move(completion)] {
        QList<ClipItem> items;
        try {
            items = previews->items(ClipQuery(QString(), {ClipKind::file}, backfillLimit));
        } catch (const std::exception&) {
            // Counts as nothing to do; the date still moves on.
        }
        int count = 0;
        for (const ClipItem& item : items) {
            if (store->isLongWorkStopped())
                return; // the quit: the date stays, and the next start goes over these items again
            if (item.createdAt >= since && FolderAccess::addPreview(item.id, folders, *previews))
                ++count;
        }
        if (count > 0)
            PellorinLog::storage().info(QStringLiteral("Added previews to %1 file items").arg(count));
        QMetaObject::invokeMethod(
            this,
            [this, passStart, count, completion] {
                m_folderAccess.setBackfilledUntil(passStart);
                if (completion)
                    completion(count);
            },
            Qt::QueuedConnection);
    });
}

void MaintenanceService::addPreview(const QUuid& itemID)
{
    const QStringList folders = m_folderAccess.folders();
    if (folders.isEmpty() || m_stopped)
        return;
    m_pool.start([previews = m_previews, folders, itemID] {
        if (FolderAccess::addPreview(itemID, folders, *previews))
            PellorinLog::storage().info(QStringLiteral("Added a preview from a granted folder"));
    });
}

void MaintenanceService::applyBackupExclusion()
{
    const QString path = m_dataDirectory + u'/' + backupTagName;
    const QByteArray encoded = QFile::encodeName(path);
    try {
        struct stat info {};
        bool exists = ::lstat(encoded.constData(), &info) == 0;
        // The tag is created, then written: a run killed in between leaves it empty in our private
        // folder, and nobody else's file is empty there. Kept, it would be taken for someone else's at
        // every start and never written again.
        if (exists && S_ISREG(info.st_mode) && info.st_size == 0 && info.st_uid == ::geteuid()) {
            if (::unlink(encoded.constData()) != 0)
                throw posixError(errno, QStringLiteral("Removing an empty backup exclusion tag"));
            exists = false;
        }
        if (m_settings.excludeHistoryFromBackups()) {
            if (exists) {
                if (isOurTag(path))
                    return;
                // Someone else's file: not ours to replace, and no backup tool would honour it.
                throw posixError(EEXIST, QStringLiteral("Writing the backup exclusion tag"));
            }
            const int fd =
                ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                throw posixError(errno, QStringLiteral("Writing the backup exclusion tag"));
            const ssize_t written =
                ::write(fd, backupTagContent.constData(), size_t(backupTagContent.size()));
            const int writeError = errno;
            ::close(fd);
            if (written != backupTagContent.size()) {
                ::unlink(encoded.constData());
                throw posixError(written < 0 ? writeError : EIO,
                                 QStringLiteral("Writing the backup exclusion tag"));
            }
        } else if (exists && isOurTag(path)) {
            if (::unlink(encoded.constData()) != 0)
                throw posixError(errno, QStringLiteral("Removing the backup exclusion tag"));
        }
    } catch (const std::exception& error) {
        emit failed(QStringLiteral("Backup exclusion"), error);
    }
}

void MaintenanceService::clearHistory(bool includingPinned, std::function<void()> completion)
{
    if (m_stopped)
        return;
    // Ahead of queued maintenance work: the user is waiting for this one.
    m_pool.start(
        [this, store = m_store, includingPinned, completion = std::move(completion)] {
            std::shared_ptr<std::exception_ptr> failure = std::make_shared<std::exception_ptr>();
            try {
                store->deleteAll(includingPinned, QDateTime::currentDateTimeUtc());
            } catch (...) {
                *failure = std::current_exception();
            }
            QMetaObject::invokeMethod(
                this,
                [this, failure, completion] {
                    if (*failure) {
                        try {
                            std::rethrow_exception(*failure);
                        } catch (const Velmor::Error& error) {
                            // Cut short by the quit: the next start finishes it.
                            if (!error.isCancellation())
                                emit failed(QStringLiteral("Clearing history"), error);
                        } catch (const std::exception& error) {
                            emit failed(QStringLiteral("Clearing history"), error);
                        } catch (...) {
                        }
                    }
                    if (completion)
                        completion();
                },
                Qt::QueuedConnection);
        },
        1);
}

} // namespace Pellorin
