#pragma once

#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Pasteboard/PasteboardHistory.h"
#include "Platform/X11/Pasteboard/X11ClipboardConnection.h"

#include <QHash>
#include <QSet>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

// What one owner change offered, taken the moment it appeared: the target list and the data of the
// targets the reader reads. Each transfer says how it ended; a target not taken is absent.
struct X11Snapshot {
    qint64 changeCount = 0;
    uint32_t timestamp = 0; // when its owner took the selection
    bool done = false;
    bool overBudget = false; // the copy offered more than one read's budget; what is here is not all
    X11ClipboardConnection::Transfer targets;
    QHash<QByteArray, X11ClipboardConnection::Transfer> data;
    qint64 bytes() const;
};

// Takes each outside owner's contents as soon as the owner change is reported. An owner may be replaced
// within milliseconds, and then its contents are gone: so the dispatcher thread asks for the target list in
// the very handler of the change, and again asks for all wanted targets in one flush the moment the list
// arrives, without waiting for any other thread. A thread of its own collects the data, and takes over the
// list when it comes in pieces or not in time. Contents carrying a refused type are never asked for.
// The snapshots wait here until the reader fetches them or a later read passes them by.
class X11EarlyReader {
public:
    using Clock = X11ClipboardConnection::Clock;
    // The most targets asked for at once; a longer list's rest is fetched when read.
    static constexpr qsizetype maxTargetsAtOnce = 32;
    // Snapshots not yet read are kept up to these bounds; the oldest go first.
    static constexpr qsizetype maxSnapshots = 64;
    // Changes waiting for the collecting thread. An owner that claims the clipboard again and again without
    // ever answering would otherwise queue a wait per claim; the oldest are given up first.
    static constexpr qsizetype maxQueuedJobs = 64;
    static constexpr qint64 maxKeptBytes = 256LL * 1024 * 1024;

    X11EarlyReader(X11ClipboardConnection& connection, std::chrono::milliseconds perTarget,
                   std::chrono::milliseconds perRead, qint64 maxBytes, qint64 maxTotalBytes);
    ~X11EarlyReader();
    X11EarlyReader(const X11EarlyReader&) = delete;
    X11EarlyReader& operator=(const X11EarlyReader&) = delete;

    void setPolicy(PasteboardHistory::EarlyReadPolicy policy);
    void setRefusedTypes(const QSet<QString>& types);
    // Windows of this X client (the program's own clipboard owner) are never read early.
    void setOwnClient(uint32_t resourceBase, uint32_t resourceMask);

    // Dispatcher thread: an owner change was counted.
    void ownerChanged(const X11ClipboardConnection::OwnerChange& change);
    // Changes up to this count were counted before the reader was told of changes; none is coming.
    void markHandledUpTo(qint64 changeCount);
    // Dispatcher thread: the answer to a request has arrived.
    void answerArrived(const X11ClipboardConnection::Request& request);

    // The oldest change after `seen` taken early, else `current`. Snapshots up to `seen` are dropped.
    qint64 oldestReadable(qint64 seen, qint64 current);
    // The snapshot of the change once done (waiting for it until the deadline); null when none was taken.
    std::shared_ptr<const X11Snapshot> snapshot(qint64 change, Clock::time_point deadline);
    // Snapshots up to the change are dropped (a transfer still running ends in a dropped snapshot).
    void discardUpTo(qint64 change);
    qsizetype heldCount();

private:
    // Who reads the target list: the dispatcher once it has arrived, else the worker.
    enum class Stage { awaitingList, dispatcherReading, listRead, workerReads };
    struct Job {
        std::shared_ptr<X11Snapshot> snapshot;
        uint32_t owner = 0; // the window that took the selection
        X11ClipboardConnection::Request targets;
        Stage stage = Stage::awaitingList; // under m_mutex
        QList<QByteArray> wanted;          // set with listRead or by the worker
        QList<X11ClipboardConnection::Request> requests;
    };
    void run();
    void registerChange(const X11ClipboardConnection::OwnerChange& change);
    void take(Job& job);
    // Asks for the wanted targets of the list now in the snapshot.
    void askForData(Job& job);
    bool isWanted(uint32_t owner);
    QStringList typesToRead(const QStringList& types);
    void trim(); // under m_mutex
    // Gives up a queued job: nothing more is asked of its owner, and whoever waits for its snapshot learns
    // that the change cannot be read. Under m_mutex, on the dispatcher thread.
    void drop(Job& job);

    X11ClipboardConnection& m_connection;
    std::chrono::milliseconds m_perTarget;
    std::chrono::milliseconds m_perRead;
    qint64 m_maxBytes;
    qint64 m_maxTotalBytes;

    std::mutex m_policyMutex;
    PasteboardHistory::EarlyReadPolicy m_policy;
    QSet<QString> m_refusedTypes;
    std::atomic<uint32_t> m_ownBase{0};
    std::atomic<uint32_t> m_ownMask{0};

    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<std::shared_ptr<Job>> m_jobs;
    QList<std::shared_ptr<Job>> m_awaitingList; // jobs whose target list has not been read yet
    std::deque<std::shared_ptr<X11Snapshot>> m_snapshots;
    // The last change the dispatcher is done with. A change is counted before it is handled here, so
    // whoever saw the count may ask for the change's snapshot before it exists.
    qint64 m_handled = 0;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace Platform
