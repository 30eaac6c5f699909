/*
 * Passes clips between threads through a deque under one mutex, with a condition variable that
 * wakes the taker. Putting raises the running byte total and taking lowers it by the same
 * totalSize(), so the two agree as long as both change under the lock. Closing only sets a flag:
 * puts are refused from then on, while takers drain what is left.
 */
#include "Services/IngestionQueue.h"

#include <algorithm>

namespace Pellorin {

IngestionQueue::IngestionQueue(qint64 byteBudget)
    : m_byteBudget(byteBudget)
{
}

IngestionQueue::Put IngestionQueue::put(Entry entry)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return Put::closed;
        const qint64 size = entry.clip.totalSize();
        // With a budget of 100 and 60 waiting, a clip of 50 is refused; a clip of 150 enters an
        // empty queue, then blocks further puts until it is taken.
        if (!m_entries.empty() && m_bytes + size > m_byteBudget)
            return Put::full;
        m_bytes += size;
        m_entries.push_back(std::move(entry));
    }
    m_available.notify_one();
    return Put::queued;
}

qint64 IngestionQueue::bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::optional<IngestionQueue::Entry> IngestionQueue::take()
{
    std::unique_lock lock(m_mutex);
    m_available.wait(lock, [this] { return !m_entries.empty() || m_closed; });
    if (m_entries.empty())
        return std::nullopt;
    Entry entry = std::move(m_entries.front());
    m_entries.pop_front();
    m_bytes -= entry.clip.totalSize();
    return entry;
}

std::vector<IngestionQueue::Entry> IngestionQueue::takeUpTo(std::size_t limit)
{
    std::unique_lock lock(m_mutex);
    m_available.wait(lock, [this] { return !m_entries.empty() || m_closed; });
    std::vector<Entry> taken;
    // A limit of 0 counts as 1, so an empty result can only mean closed and drained.
    const std::size_t count = std::min(std::max<std::size_t>(limit, 1), m_entries.size());
    taken.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        m_bytes -= m_entries.front().clip.totalSize();
        taken.push_back(std::move(m_entries.front()));
        m_entries.pop_front();
    }
    return taken;
}

void IngestionQueue::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_available.notify_all();
}

std::size_t IngestionQueue::discard()
{
    std::size_t dropped = 0;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped = m_entries.size();
        m_entries.clear();
        m_bytes = 0;
    }
    m_available.notify_all();
    return dropped;
}

std::size_t IngestionQueue::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace Pellorin
