#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace Pellorin {

class AppSettings;
class ClipEditing;
class ClipMaintenance;
class FolderAccess;

// Keeps the history within the user's limits and tidies the store: the housekeeping pass at start, every
// hour and as soon as a limit changes (which also merges the search index's segments and gives the space
// it freed back to the file system), previews from the granted folders for file items, the backup
// exclusion of the data folder (applied again when its setting changes) and clearing the history. The store
// work runs on the service's own background threads; callbacks and signals come back on the GUI thread.
class MaintenanceService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds interval = std::chrono::hours(1);
    static constexpr std::chrono::seconds tombstoneAge{2'592'000}; // 30 days
    static constexpr std::chrono::seconds orphanAge{3'600};
    static constexpr qint64 backfillLimit = 10'000;
    static constexpr qint64 bytesPerMB = 1'048'576;

    // The cache-directory tag that backup tools (tar --exclude-caches, borg, restic) honour.
    static const QString backupTagName;
    static const QByteArray backupTagSignature;

    // The history is tidied through `store`; file items are given their previews through `previews`.
    MaintenanceService(std::shared_ptr<ClipMaintenance> store, std::shared_ptr<ClipEditing> previews,
                       AppSettings& settings, FolderAccess& folderAccess, QString dataDirectory,
                       QObject* parent = nullptr);
    // Stops and waits for the background work still running.
    ~MaintenanceService() override;
    // The quit path: runs nothing more, drops the work not begun, has the store's long work end at its
    // next step (the next start goes on from there) and kills the thumbnailers running. Returns at once;
    // waitForBackgroundWork() then takes a moment.
    void stop();

    // One pass, one preview backfill, the backup exclusion, then the hourly pass.
    void start();
    // A housekeeping pass in the background, once the store's file has been checked; the completion runs
    // on the GUI thread when it has ended, also after a failure.
    void run(std::function<void()> completion = {});
    // Previews for the file items created since the last backfill began; the completion gets the number
    // of items that got one.
    void addFilePreviews(std::function<void(int)> completion = {});
    // A preview for one newly stored item, in the background.
    void addPreview(const QUuid& itemID);
    // Writes or removes the data folder's cache-directory tag to match the setting. A file of that name
    // that is not our tag is never overwritten or removed.
    void applyBackupExclusion();
    // Deletes the history in the background; the completion runs on the GUI thread once it has ended and
    // a failure has been reported.
    void clearHistory(bool includingPinned, std::function<void()> completion = {});

    // The limits a pass applies: below 1 means none. The byte count saturates instead of wrapping.
    static std::optional<qint64> itemLimit(qint64 maxItems);
    static std::optional<qint64> byteLimit(qint64 maxStorageMB);

    bool isTimerActive() const { return m_timer.isActive(); }
    // Blocks until every background task started so far has ended (for tests and the quit path).
    void waitForBackgroundWork();

signals:
    // A housekeeping pass has ended, also after a failure: what the history holds may have changed.
    void passFinished();
    // Work the user asked for or sees failed (the backup exclusion, clearing the history): to be told.
    // Failures of the background passes are only logged.
    void failed(const QString& operation, const std::exception& error);

private:
    std::shared_ptr<ClipMaintenance> m_store;
    std::shared_ptr<ClipEditing> m_previews;
    AppSettings& m_settings;
    FolderAccess& m_folderAccess;
    QString m_dataDirectory;
    QTimer m_timer;
    QThreadPool m_pool;
    bool m_stopped = false;
};

} // namespace Pellorin
