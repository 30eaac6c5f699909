#pragma once

#include <atomic>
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
    // How the check's thread shares the processors with the rest of the program and the system.
    enum class Share {
        normal,
        // Only time that no other thread wants (Linux SCHED_IDLE): a check that nothing waits for in the
        // ordinary course then costs the user's work nothing, only its own answer comes later on a busy
        // machine. Where the system refuses it, the check runs as `normal`.
        idle,
    };
    // `check` reads the file and returns true; it returns false when it gave up because `stop` was set,
    // which leaves the file's soundness unknown. A throw from `check` is the file's damage, handed to
    // `onDamage` on the check's thread before any waiter goes on.
    IntegrityCheck(std::function<bool(const std::atomic<bool>& stop)> check,
                   std::function<void(std::exception_ptr)> onDamage, Share share = Share::normal);
    // Waits for the check to end, if it was started.
    ~IntegrityCheck();

    // Runs the check on its own thread. Apart from the constructor, so that the owner can publish the
    // check before its thread can reach anything that asks for it.
    void start();
    IntegrityCheck(const IntegrityCheck&) = delete;
    IntegrityCheck& operator=(const IntegrityCheck&) = delete;

    // Returns once the check has ended: answered (any damage handed on) or given up.
    void awaitAnswer();
    // Whether the check has told whether the file is sound.
    bool hasAnswered() const;
    // Whether the check ended without telling, having been asked to stop.
    bool hasGivenUp() const;

    // Asks a check under way to give up soon, so that whoever lets go of the file (a quit) does not wait
    // for all of it.
    void requestStop();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_done = false;
    bool m_gaveUp = false;
    std::atomic<bool> m_stop = false;
    std::function<bool(const std::atomic<bool>&)> m_check;
    std::function<void(std::exception_ptr)> m_onDamage;
    Share m_share;
    std::thread m_thread;
};

} // namespace Pellorin
