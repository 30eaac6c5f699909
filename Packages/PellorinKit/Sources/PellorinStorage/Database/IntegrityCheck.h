#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Pellorin {

// A structure check of a database file that runs on a thread of its own while the file is already in use,
// so a big history does not hold up the start. Whoever would copy into the file itself (a checkpoint)
// waits for its answer: nothing is written over a file before it is known not to be damaged.
class IntegrityCheck {
public:
    // A throw from `check` is the file's damage, handed to `onDamage` on the check's thread before any
    // waiter goes on.
    IntegrityCheck(std::function<void()> check, std::function<void(std::exception_ptr)> onDamage);
    // Waits for the check to end, if it was started.
    ~IntegrityCheck();

    // Runs the check on its own thread. Apart from the constructor, so that the owner can publish the
    // check before its thread can reach anything that asks for it.
    void start();
    IntegrityCheck(const IntegrityCheck&) = delete;
    IntegrityCheck& operator=(const IntegrityCheck&) = delete;

    // Returns once the check has answered (and any damage has been handed on).
    void awaitAnswer();
    bool hasAnswered() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_done = false;
    std::function<void()> m_check;
    std::function<void(std::exception_ptr)> m_onDamage;
    std::thread m_thread;
};

} // namespace Pellorin
