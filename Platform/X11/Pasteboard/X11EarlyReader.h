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
#include <optional>
#include <thread>

namespace Platform {

// What one owner change offered, taken the moment it appeared: the target list and the data of the
// targets the reader reads. Each transfer says how it ended; a target not taken is absent.
struct X11Snapshot {
    qint64 changeCount = 0;
    uint32_t timestamp = 0; // when its owner took the selection
    bool done = false;
    X11ClipboardConnection::Transfer targets;
    QHash<QByteArray, X11ClipboardConnection::Transfer> data;
    // Targets wanted but not read: what was left of the read's budget could not hold them.
    QList<QByteArray> overBudget;
    qint64 bytes() const;
};

// Takes each outside owner's contents as soon as the owner change is reported, in one conversation with
// that owner: the target list once, then each wanted target once, one request at a time (an owner may
// serve one transfer at a time, and an INCR transfer is finished before the next request goes out). The
// owner may be replaced within milliseconds, and then its contents are gone: so the dispatcher thread asks
// for the list in the very handler of the change, and asks for each next target the moment an answer
// arrives. A thread of its own takes over what the dispatcher may not wait for: an answer in pieces (INCR),
// or one that is slow to come. Whoever reads a change later reads it from here, once it is done: nothing is
// ever asked twice. Contents carrying a refused type are never asked for.
// The snapshots wait here until the reader fetches them or a later read passes them by.
class X11EarlyReader {
public:
    using Clock = X11ClipboardConnection::Clock;
    using Patience = X11ClipboardConnection::Patience;
    // The most targets read of one change; a longer list's rest is never asked for.
    static constexpr qsizetype maxTargetsAtOnce = 32;
    // Snapshots not yet read are kept up to these bounds; the oldest go first.
    static constexpr qsizetype maxSnapshots = 64;
    // Changes waiting for the collecting thread. An owner that claims the clipboard again and again without
    // ever answering would otherwise queue a wait per claim; the oldest are given up first.
    static constexpr qsizetype maxQueuedJobs = 64;
    static constexpr qint64 maxKeptBytes = 256LL * 1024 * 1024;

    X11EarlyReader(X11ClipboardConnection& connection, Patience patience, qint64 maxBytes,
                   qint64 maxTotalBytes);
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
    // The snapshot of the change once its conversation is over; null when the change was not taken early.
    // Waits for a conversation in progress however long it takes: it ends by the owner's silence or by the
    // grace a later change allows.
    std::shared_ptr<const X11Snapshot> snapshot(qint64 change);
    // Snapshots up to the change are dropped (a transfer still running ends in a dropped snapshot).
    void discardUpTo(qint64 change);
    qsizetype heldCount();

private:
    struct Job {
        std::shared_ptr<X11Snapshot> snapshot;
        uint32_t owner = 0; // the window that took the selection
        // The one request in flight, and the target it asks for.
        std::optional<X11ClipboardConnection::Request> current;
        QByteArray currentTarget;
        qint64 currentLimit = 0;
        QList<QByteArray> wanted; // in the order they are asked for
        qsizetype next = 0;
        qint64 total = 0;
        Clock::time_point asked; // when the request in flight went out
        // Under m_mutex: the worker drives the conversation from here on; the dispatcher is in the middle of
        // taking an answer.
        bool workerDrives = false;
        bool dispatcherBusy = false;
    };
    void run();
    void registerChange(const X11ClipboardConnection::OwnerChange& change);
    // Stores the answer to the request in flight and sends the next one, or ends the conversation.
    void advance(Job& job, const X11ClipboardConnection::Transfer& transfer);
    void askNext(Job& job);
    void finish(Job& job);
    // The worker's part: collects the answers in turn until the conversation is over.
    void drive(Job& job);
    qint64 limitFor(const Job& job) const;
    bool isWanted(uint32_t owner);
    QStringList typesToRead(const QStringList& types);
    void chooseTargets(Job& job);
    void trim(); // under m_mutex
    // Gives up a queued job: nothing more is asked of its owner, and whoever waits for its snapshot learns
    // that the change cannot be read. Under m_mutex, on the dispatcher thread.
    void drop(Job& job);

    X11ClipboardConnection& m_connection;
    Patience m_patience;
    qint64 m_maxBytes;
    qint64 m_maxTotalBytes;

    std::mutex m_policyMutex;
    PasteboardHistory::EarlyReadPolicy m_policy;
    QSet<QString> m_refusedTypes;
    std::atomic<uint32_t> m_ownBase{0};
    std::atomic<uint32_t> m_ownMask{0};

    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<std::shared_ptr<Job>> m_jobs; // conversations not over, oldest first
    std::deque<std::shared_ptr<X11Snapshot>> m_snapshots;
    // The last change the dispatcher is done with. A change is counted before it is handled here, so
    // whoever saw the count may ask for the change's snapshot before it exists.
    qint64 m_handled = 0;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace Platform
