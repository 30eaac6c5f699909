/*
 * A worker thread sleeps on a condition variable while poke() stores its time in an atomic. The
 * loop turns that time into a due moment, waits for it, claims it by swapping in 0 and runs the
 * task with the mutex released. Destruction sets the stop flag under the mutex, then joins.
 */
#include "PellorinStorage/Database/QuietRunner.h"

#include "VelmorDiagnostics/CrashCapture.h"

#include <algorithm>

namespace Pellorin {

QuietRunner::QuietRunner(std::chrono::milliseconds quiet, std::function<void()> task)
    : m_quiet(quiet)
    , m_task(std::move(task))
{
    m_thread = std::thread([this] {
        Velmor::CrashCapture::prepareThread();
        loop();
    });
}

QuietRunner::~QuietRunner()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void QuietRunner::poke()
{
    m_lastPoke = std::max<Clock::rep>(1, Clock::now().time_since_epoch().count());
    // Sequentially consistent with the loop's flag and test: one of the two sees the other.
    if (m_sleeping.load()) {
        // Taking the mutex keeps the notification from falling between the predicate's test and
        // the start of the wait, where it would be lost.
        std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    }
}

void QuietRunner::loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        Clock::rep last = m_lastPoke.load();
        if (last == 0) {
            m_sleeping = true;
            m_wake.wait(lock, [this] { return m_stopping || m_lastPoke.load() != 0; });
            m_sleeping = false;
            continue;
        }
        const Clock::time_point due = Clock::time_point(Clock::duration(last)) + m_quiet;
        if (Clock::now() < due) {
            // Pokes don't end this wait. With a quiet of 500 ms, pokes at 0 and 300 wake the
            // thread at 500, and the loop then waits until 800.
            m_wake.wait_until(lock, due, [this] { return m_stopping; });
            continue;
        }
        // Pokes from here on ask for another run.
        if (!m_lastPoke.compare_exchange_strong(last, 0))
            continue;
        lock.unlock();
        m_task();
        ++m_runs;
        lock.lock();
    }
}

} // namespace Pellorin
