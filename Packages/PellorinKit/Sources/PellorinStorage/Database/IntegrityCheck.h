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
    // Starts `check` at once; a throw from it is the file's damage, handed to `onDamage` on the check's
    // thread before any waiter goes on.
    IntegrityCheck(std::function<void()> check, std::function<void(std::exception_ptr)> onDamage);
    // Waits for the check to end.
    ~IntegrityCheck();
    IntegrityCheck(const IntegrityCheck&) = delete;
    IntegrityCheck& operator=(const IntegrityCheck&) = delete;

    // Returns once the check has answered (and any damage has been handed on).
    void awaitAnswer();
    bool hasAnswered() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace Pellorin
