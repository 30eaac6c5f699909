#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Velmor {

// One worker thread that runs tasks one after another in the order they were queued.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs what is still queued, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    // Blocks until every task queued before the call has run. Never call it from a task of this queue.
    void drain();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_tasks;
    std::uint64_t m_queued = 0;
    std::uint64_t m_finished = 0;
    bool m_stopping = false;
    std::string m_label;
    std::thread m_thread;
};

} // namespace Velmor
