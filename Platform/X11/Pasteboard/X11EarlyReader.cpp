#include "Platform/X11/Pasteboard/X11EarlyReader.h"

#include "Platform/Linux/Pasteboard/PasteboardTypeTable.h"

#include <xcb/xcb.h>

#include <algorithm>

namespace Platform {

using Status = X11ClipboardConnection::Status;

qint64 X11Snapshot::bytes() const
{
    qint64 total = targets.data.size();
    for (const auto& transfer : data)
        total += transfer.data.size();
    return total;
}

X11EarlyReader::X11EarlyReader(X11ClipboardConnection& connection, std::chrono::milliseconds perTarget,
                               std::chrono::milliseconds perRead, qint64 maxBytes, qint64 maxTotalBytes)
    : m_connection(connection)
    , m_perTarget(perTarget)
    , m_perRead(perRead)
    , m_maxBytes(maxBytes)
    , m_maxTotalBytes(maxTotalBytes)
{
    // Interned now, so the change handler never waits on the server for it.
    m_connection.atom("TARGETS");
    m_worker = std::thread([this] { run(); });
}

X11EarlyReader::~X11EarlyReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_all();
    m_worker.join();
}

void X11EarlyReader::setPolicy(PasteboardHistory::EarlyReadPolicy policy)
{
    // Waits for a policy call in progress, so whoever clears the policy may go once this returns.
    std::lock_guard lock(m_policyMutex);
    m_policy = std::move(policy);
}

void X11EarlyReader::setRefusedTypes(const QSet<QString>& types)
{
    std::lock_guard lock(m_policyMutex);
    m_refusedTypes = types;
}

void X11EarlyReader::setOwnClient(uint32_t resourceBase, uint32_t resourceMask)
{
    m_ownBase = resourceBase;
    m_ownMask = resourceMask;
}

bool X11EarlyReader::isWanted(uint32_t owner)
{
    std::lock_guard lock(m_policyMutex);
    return m_policy.isWanted && m_policy.typesToRead && m_policy.isWanted(owner);
}

QStringList X11EarlyReader::typesToRead(const QStringList& types)
{
    std::lock_guard lock(m_policyMutex);
    for (const QString& type : types) {
        if (m_refusedTypes.contains(type))
            return {};
    }
    return m_policy.typesToRead ? m_policy.typesToRead(types) : QStringList();
}

void X11EarlyReader::ownerChanged(const X11ClipboardConnection::OwnerChange& change)
{
    registerChange(change);
    markHandledUpTo(change.changeCount);
}

void X11EarlyReader::markHandledUpTo(qint64 changeCount)
{
    {
        std::lock_guard lock(m_mutex);
        m_handled = std::max(m_handled, changeCount);
    }
    m_condition.notify_all();
}

void X11EarlyReader::registerChange(const X11ClipboardConnection::OwnerChange& change)
{
    if (change.owner == XCB_NONE ||
        X11ClipboardConnection::isWindowOfClient(change.owner, m_ownBase, m_ownMask))
        return;
    if (!isWanted(change.owner))
        return;
    // Asked for here, before anything else runs: the owner may be replaced within milliseconds.
    const QList<X11ClipboardConnection::Request> requests =
        m_connection.request({"TARGETS"}, change.timestamp);
    if (requests.isEmpty())
        return;
    auto job = std::make_shared<Job>();
    job->snapshot = std::make_shared<X11Snapshot>();
    job->snapshot->changeCount = change.changeCount;
    job->snapshot->timestamp = change.timestamp;
    job->owner = change.owner;
    job->targets = requests.first();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(job);
        m_awaitingList.append(job);
        m_snapshots.push_back(job->snapshot);
        while (m_jobs.size() > static_cast<size_t>(maxQueuedJobs)) {
            drop(*m_jobs.front());
            m_jobs.pop_front();
        }
        trim();
    }
    m_condition.notify_all();
}

void X11EarlyReader::drop(Job& job)
{
    // The dispatcher is the only one to read a list, and it runs this: a job is never half-read here.
    if (job.stage == Stage::awaitingList || job.stage == Stage::workerReads)
        m_connection.abandon(job.targets);
    for (const X11ClipboardConnection::Request& request : std::as_const(job.requests))
        m_connection.abandon(request);
    m_awaitingList.removeIf([&](const auto& awaiting) { return awaiting.get() == &job; });
    std::erase(m_snapshots, job.snapshot);
    job.snapshot->targets = {X11ClipboardConnection::Status::ownerChanged, {}, {}};
    job.snapshot->data.clear();
    job.snapshot->done = true;
}

void X11EarlyReader::answerArrived(const X11ClipboardConnection::Request& request)
{
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_awaitingList.cbegin(), m_awaitingList.cend(),
                                        [&](const auto& awaiting) { return awaiting->targets == request; });
        if (found == m_awaitingList.cend() || m_stopping)
            return;
        job = *found;
        m_awaitingList.erase(found);
        job->stage = Stage::dispatcherReading;
    }
    // The data is asked for now, not once the worker gets round to it: by then the owner may have moved on.
    const std::optional<X11ClipboardConnection::Transfer> list = m_connection.takeAnswer(
        job->targets, X11ClipboardConnection::maxTargetListBytes, job->snapshot->changeCount);
    if (list) {
        job->snapshot->targets = *list;
        askForData(*job);
    }
    {
        std::lock_guard lock(m_mutex);
        job->stage = list ? Stage::listRead : Stage::workerReads;
    }
    m_condition.notify_all();
}

void X11EarlyReader::trim()
{
    qint64 bytes = 0;
    for (const auto& snapshot : m_snapshots)
        bytes += snapshot->done ? snapshot->bytes() : 0;
    while (m_snapshots.size() > static_cast<size_t>(maxSnapshots) ||
           (bytes > maxKeptBytes && m_snapshots.size() > 1)) {
        if (m_snapshots.front()->done)
            bytes -= m_snapshots.front()->bytes();
        m_snapshots.pop_front();
    }
}

void X11EarlyReader::run()
{
    while (true) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_condition.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = m_jobs.front();
            m_jobs.pop_front();
        }
        take(*job);
        {
            std::lock_guard lock(m_mutex);
            job->snapshot->done = true;
            trim();
        }
        m_condition.notify_all();
    }
}

void X11EarlyReader::askForData(Job& job)
{
    const X11Snapshot& snapshot = *job.snapshot;
    if (snapshot.targets.status != Status::ok)
        return;
    // What is in front may have changed while the list was on its way: the data is asked for only while
    // it is still wanted.
    if (!isWanted(job.owner))
        return;
    const QList<QByteArray> offered = m_connection.atomNames(
        X11ClipboardConnection::atomList(snapshot.targets.data).mid(0, X11ClipboardConnection::maxTargets));
    const QList<PasteboardTypeTable::ReadSource> sources = PasteboardTypeTable::readSources(offered);
    QStringList types;
    for (const auto& source : sources)
        types.append(source.type);
    const QStringList wanted = typesToRead(types);
    for (const auto& source : sources) {
        if (wanted.contains(source.type) && job.wanted.size() < maxTargetsAtOnce)
            job.wanted.append(source.target);
    }
    if (!job.wanted.isEmpty())
        job.requests = m_connection.request(job.wanted, snapshot.timestamp);
}

void X11EarlyReader::take(Job& job)
{
    X11Snapshot& snapshot = *job.snapshot;
    const Clock::time_point end = Clock::now() + m_perRead;
    const auto deadline = [&] { return std::min(end, Clock::now() + m_perTarget); };
    const Clock::time_point listDeadline = deadline();
    {
        std::unique_lock lock(m_mutex);
        // A later owner change ends the wait at once: whether an answer may still come from this owner is
        // for collect() to tell, which allows it a short grace after that change.
        m_condition.wait_until(lock, listDeadline, [&] {
            return m_stopping || job.stage == Stage::listRead || job.stage == Stage::workerReads ||
                   m_handled > snapshot.changeCount;
        });
        // The dispatcher never waits on an owner: one that has begun reading the list is let finish.
        m_condition.wait(lock, [&] { return job.stage != Stage::dispatcherReading; });
        if (job.stage == Stage::awaitingList) {
            job.stage = Stage::workerReads;
            m_awaitingList.removeIf([&](const auto& awaiting) { return awaiting.get() == &job; });
        }
        // Gone by the time this job comes up: nothing more is asked of the owner.
        if (m_stopping)
            return;
    }
    if (job.stage == Stage::workerReads) {
        snapshot.targets = m_connection.collect(
            job.targets, listDeadline, X11ClipboardConnection::maxTargetListBytes, snapshot.changeCount);
        askForData(job);
    }
    bool over = false;
    qint64 total = 0;
    for (qsizetype i = 0; i < job.requests.size(); ++i) {
        // After a failure the other answers are not waited for; what was not taken is fetched on reading.
        // Past the read's budget the rest is abandoned unread, so a copy offering gigabytes costs no more
        // memory than the budget.
        const qint64 limit = std::min(m_maxBytes, m_maxTotalBytes - total);
        const X11ClipboardConnection::Transfer transfer =
            m_connection.collect(job.requests[i], over ? Clock::now() : deadline(),
                                 std::max<qint64>(limit, 0), snapshot.changeCount);
        if (over)
            continue;
        if ((transfer.status == Status::tooLarge && limit < m_maxBytes) ||
            total + transfer.data.size() > m_maxTotalBytes) {
            snapshot.overBudget = true;
            snapshot.data.clear();
            over = true;
            continue;
        }
        total += transfer.data.size();
        snapshot.data.insert(job.wanted[i], transfer);
        over = transfer.status == Status::timedOut || transfer.status == Status::ownerChanged ||
               transfer.status == Status::disconnected;
    }
}

void X11EarlyReader::discardUpTo(qint64 change)
{
    std::lock_guard lock(m_mutex);
    while (!m_snapshots.empty() && m_snapshots.front()->changeCount <= change)
        m_snapshots.pop_front();
}

qsizetype X11EarlyReader::heldCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<qsizetype>(m_snapshots.size());
}

qint64 X11EarlyReader::oldestReadable(qint64 seen, qint64 current)
{
    std::lock_guard lock(m_mutex);
    while (!m_snapshots.empty() && m_snapshots.front()->changeCount <= seen)
        m_snapshots.pop_front();
    for (const auto& snapshot : m_snapshots) {
        if (snapshot->changeCount <= current)
            return snapshot->changeCount;
    }
    return current;
}

std::shared_ptr<const X11Snapshot> X11EarlyReader::snapshot(qint64 change, Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    // The dispatcher is at most a few steps from registering it: without this wait the change would be
    // read from whoever owns the clipboard later, or from no one.
    m_condition.wait_until(lock, deadline, [&] { return m_handled >= change || m_stopping; });
    const auto found = std::find_if(m_snapshots.begin(), m_snapshots.end(),
                                    [&](const auto& snapshot) { return snapshot->changeCount == change; });
    if (found == m_snapshots.end())
        return nullptr;
    std::shared_ptr<X11Snapshot> snapshot = *found;
    m_condition.wait_until(lock, deadline, [&] { return snapshot->done || m_stopping; });
    return snapshot->done ? snapshot : nullptr;
}

} // namespace Platform
