#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Pellorin {

// Runs a task on a thread of its own once a quiet spell has passed since the last poke, so a burst of
// pokes costs one run. Between a run and the next poke the thread sleeps without ever waking, and a poke
// while the spell is already being waited out only moves its end (no wake of the thread).
class QuietRunner {
public:
    using Clock = std::chrono::steady_clock;

    QuietRunner(std::chrono::milliseconds quiet, std::function<void()> task);
    // Stops; a run in progress ends first, a run not yet due never happens.
    ~QuietRunner();
    QuietRunner(const QuietRunner&) = delete;
    QuietRunner& operator=(const QuietRunner&) = delete;

    // Any thread.
    void poke();
    int runCount() const { return m_runs.load(); }

private:
    void loop();

    const std::chrono::milliseconds m_quiet;
    const std::function<void()> m_task;
    std::atomic<Clock::rep> m_lastPoke{0}; // 0: no run wanted
    std::atomic<bool> m_sleeping{false};   // waiting for a poke, not for a spell to end
    std::atomic<int> m_runs{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace Pellorin
