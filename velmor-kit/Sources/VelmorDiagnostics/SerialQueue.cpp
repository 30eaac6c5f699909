/*
 * Producers append tasks under one mutex and a single worker takes them out one at a time, running
 * each with the mutex released so that a task may itself queue more. Two running totals, queued
 * and finished, let a caller wait for a point in the sequence.
 */
#include "VelmorDiagnostics/SerialQueue.h"

#include <pthread.h>

namespace Velmor {

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
    , m_thread([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        ++m_queued;
    }
    m_wake.notify_one();
}

void SerialQueue::drain()
{
    std::unique_lock lock(m_mutex);
    // A ticket, not an empty queue: with 5 queued and 3 finished the wait ends at 5, even if
    // others keep adding tasks.
    const std::uint64_t target = m_queued;
    m_done.wait(lock, [&] { return m_finished >= target; });
}

void SerialQueue::run()
{
    // Linux thread names hold at most 15 characters.
    pthread_setname_np(pthread_self(), m_label.substr(0, 15).c_str());
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
        // Stopping takes effect only once the queue is empty.
        if (m_tasks.empty())
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task's failure must not end the queue: later tasks still run.
        }
        // Destroys the captures unlocked and before the task counts as finished.
        task = nullptr;
        lock.lock();
        ++m_finished;
        m_done.notify_all();
    }
}

} // namespace Velmor
