#include "Platform/X11/Pasteboard/X11EarlyReader.h"

#include "Platform/Linux/Pasteboard/PasteboardTypeTable.h"

#include <xcb/xcb.h>

#include <algorithm>

namespace Platform {

using Status = X11ClipboardConnection::Status;

namespace {

const QByteArray targetsTarget = QByteArrayLiteral("TARGETS");

// How long whoever reads a change waits for its conversation at most. Each conversation ends by the
// owner's silence or a later change's grace long before; this only keeps a fault from stopping capture.
constexpr std::chrono::seconds conversationBound{30};
// How long whoever reads a change waits for the dispatcher to register it.
constexpr std::chrono::seconds registrationWait{1};

} // namespace

qint64 X11Snapshot::bytes() const
{
    qint64 total = targets.data.size();
    for (const auto& transfer : data)
        total += transfer.data.size();
    return total;
}

X11EarlyReader::X11EarlyReader(X11ClipboardConnection& connection, Patience patience, qint64 maxBytes,
                               qint64 maxTotalBytes)
    : m_connection(connection)
    , m_patience(patience)
    , m_maxBytes(maxBytes)
    , m_maxTotalBytes(maxTotalBytes)
{
    // Interned now, so the change handler never waits on the server for it.
    m_connection.atom(targetsTarget);
    m_worker = std::thread([this] { run(); });
}

X11EarlyReader::~X11EarlyReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_all();
    // A transfer the worker collects ends now rather than when its owner falls silent.
    m_connection.interrupt();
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
        m_connection.request({targetsTarget}, change.timestamp);
    if (requests.isEmpty())
        return;
    auto job = std::make_shared<Job>();
    job->snapshot = std::make_shared<X11Snapshot>();
    job->snapshot->changeCount = change.changeCount;
    job->snapshot->timestamp = change.timestamp;
    job->owner = change.owner;
    job->current = requests.first();
    job->currentTarget = targetsTarget;
    job->currentLimit = X11ClipboardConnection::maxTargetListBytes;
    job->asked = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(job);
        m_snapshots.push_back(job->snapshot);
        // The conversation the worker is in stays; the oldest of the others are given up.
        for (auto it = m_jobs.begin();
             m_jobs.size() > static_cast<size_t>(maxQueuedJobs) && it != m_jobs.end();) {
            if ((*it)->workerDrives) {
                ++it;
                continue;
            }
            drop(**it);
            it = m_jobs.erase(it);
        }
        trim();
    }
    m_condition.notify_all();
}

void X11EarlyReader::drop(Job& job)
{
    // The dispatcher runs this and is the only other driver: the job is never half-advanced here.
    if (job.current)
        m_connection.abandon(*job.current);
    job.current.reset();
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
        if (m_stopping)
            return;
        const auto found = std::find_if(m_jobs.cbegin(), m_jobs.cend(), [&](const auto& queued) {
            return !queued->workerDrives && !queued->snapshot->done && queued->current == request;
        });
        if (found == m_jobs.cend())
            return;
        job = *found;
        job->dispatcherBusy = true;
    }
    // Taken now, and the next target asked for at once, not once the worker gets round to it: by then the
    // owner may have moved on.
    const std::optional<X11ClipboardConnection::Transfer> answer =
        m_connection.takeAnswer(request, job->currentLimit, job->snapshot->changeCount);
    if (answer)
        advance(*job, *answer);
    {
        std::lock_guard lock(m_mutex);
        // An answer in pieces is for the worker to follow.
        if (!answer)
            job->workerDrives = true;
        job->dispatcherBusy = false;
    }
    m_condition.notify_all();
}

qint64 X11EarlyReader::limitFor(const Job& job) const
{
    return std::min(m_maxBytes, m_maxTotalBytes - job.total);
}

void X11EarlyReader::advance(Job& job, const X11ClipboardConnection::Transfer& transfer)
{
    X11Snapshot& snapshot = *job.snapshot;
    if (job.currentTarget == targetsTarget) {
        snapshot.targets = transfer;
        chooseTargets(job);
    } else {
        if (transfer.status == Status::tooLarge && job.currentLimit < m_maxBytes) {
            // Within the limit of one flavor, but past what is left of the read's budget: the targets
            // after it may still fit.
            snapshot.overBudget.append(job.currentTarget);
        } else {
            snapshot.data.insert(job.currentTarget, transfer);
            if (transfer.status == Status::ok)
                job.total += transfer.data.size();
        }
        if (transfer.status == Status::timedOut || transfer.status == Status::ownerChanged ||
            transfer.status == Status::disconnected) {
            finish(job);
            return;
        }
    }
    askNext(job);
}

void X11EarlyReader::chooseTargets(Job& job)
{
    const X11Snapshot& snapshot = *job.snapshot;
    // A list that is no list of atoms is refused when read; nothing is asked on its word.
    if (snapshot.targets.status != Status::ok || snapshot.targets.type != "ATOM")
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
    // In the reader's order: what a copy too large for one read keeps comes first.
    for (const QString& type : typesToRead(types)) {
        const auto source = std::find_if(sources.begin(), sources.end(),
                                         [&](const auto& candidate) { return candidate.type == type; });
        if (source != sources.end() && job.wanted.size() < maxTargetsAtOnce)
            job.wanted.append(source->target);
    }
}

void X11EarlyReader::askNext(Job& job)
{
    while (job.next < job.wanted.size()) {
        const QByteArray target = job.wanted[job.next++];
        const qint64 limit = limitFor(job);
        if (limit <= 0) {
            job.snapshot->overBudget.append(target);
            continue;
        }
        // Once the selection has moved on, a request would reach the next owner, not this one.
        if (m_connection.changeCount() != job.snapshot->changeCount)
            break;
        const QList<X11ClipboardConnection::Request> requests =
            m_connection.request({target}, job.snapshot->timestamp);
        if (requests.isEmpty())
            break;
        std::lock_guard lock(m_mutex);
        job.current = requests.first();
        job.currentTarget = target;
        job.currentLimit = limit;
        job.asked = Clock::now();
        return;
    }
    finish(job);
}

void X11EarlyReader::finish(Job& job)
{
    {
        std::lock_guard lock(m_mutex);
        job.current.reset();
        job.snapshot->done = true;
        // Whoever wants the contents holds the snapshot; the job itself is of no more use.
        std::erase_if(m_jobs, [&](const auto& queued) { return queued.get() == &job; });
        trim();
    }
    m_condition.notify_all();
}

void X11EarlyReader::trim()
{
    // Only finished snapshots go: a conversation in progress is bounded by the count of jobs.
    qint64 bytes = 0;
    qsizetype done = 0;
    for (const auto& snapshot : m_snapshots) {
        if (snapshot->done) {
            bytes += snapshot->bytes();
            ++done;
        }
    }
    for (auto it = m_snapshots.begin();
         it != m_snapshots.end() && (done > maxSnapshots || (bytes > maxKeptBytes && done > 1));) {
        if (!(*it)->done) {
            ++it;
            continue;
        }
        bytes -= (*it)->bytes();
        --done;
        it = m_snapshots.erase(it);
    }
}

void X11EarlyReader::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_condition.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            return;
        std::shared_ptr<Job> job = m_jobs.front();
        // The dispatcher drives the conversation while answers come promptly and whole. The worker takes over
        // an answer in pieces, an owner silent for too long, and a conversation a later change has overtaken,
        // whose grace the worker's wait then counts.
        const auto needsWorker = [&] {
            return m_stopping || job->snapshot->done || job->workerDrives ||
                   m_handled > job->snapshot->changeCount;
        };
        while (!needsWorker()) {
            const Clock::time_point silentAt = job->asked + m_patience.silence;
            if (Clock::now() >= silentAt)
                break;
            m_condition.wait_until(lock, silentAt);
        }
        m_condition.wait(lock, [&] { return m_stopping || !job->dispatcherBusy; });
        if (m_stopping)
            return;
        if (job->snapshot->done)
            continue;
        job->workerDrives = true;
        lock.unlock();
        drive(*job);
        lock.lock();
    }
}

void X11EarlyReader::drive(Job& job)
{
    // The first wait counts the silence from when the request went out.
    Patience patience = m_patience;
    patience.silence = std::max(
        std::chrono::milliseconds(0),
        std::chrono::duration_cast<std::chrono::milliseconds>(job.asked + m_patience.silence - Clock::now()));
    while (true) {
        std::optional<X11ClipboardConnection::Request> request;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            request = job.current;
        }
        if (!request) {
            if (!job.snapshot->done)
                finish(job);
            return;
        }
        const X11ClipboardConnection::Transfer transfer =
            m_connection.collect(*request, patience, job.currentLimit, job.snapshot->changeCount);
        advance(job, transfer);
        patience = m_patience;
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

std::shared_ptr<const X11Snapshot> X11EarlyReader::snapshot(qint64 change)
{
    std::unique_lock lock(m_mutex);
    // The dispatcher is at most a few steps from registering it: without this wait the change would be
    // read from whoever owns the clipboard later, or from no one.
    m_condition.wait_for(lock, registrationWait, [&] { return m_handled >= change || m_stopping; });
    const auto found = std::find_if(m_snapshots.begin(), m_snapshots.end(),
                                    [&](const auto& snapshot) { return snapshot->changeCount == change; });
    if (found == m_snapshots.end())
        return nullptr;
    std::shared_ptr<X11Snapshot> snapshot = *found;
    m_condition.wait_for(lock, conversationBound, [&] { return snapshot->done || m_stopping; });
    return snapshot->done ? snapshot : nullptr;
}

} // namespace Platform
