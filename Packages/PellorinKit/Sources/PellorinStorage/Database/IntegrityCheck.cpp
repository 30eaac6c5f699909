#include "PellorinStorage/Database/IntegrityCheck.h"

#include "VelmorDiagnostics/CrashCapture.h"

#include <pthread.h>
#include <sched.h>

namespace Pellorin {

IntegrityCheck::IntegrityCheck(std::function<bool(const std::atomic<bool>&)> check,
                               std::function<void(std::exception_ptr)> onDamage, Share share)
    : m_check(std::move(check))
    , m_onDamage(std::move(onDamage))
    , m_share(share)
{
}

void IntegrityCheck::start()
{
    m_thread = std::thread([this] {
        Velmor::CrashCapture::prepareThread();
#ifdef SCHED_IDLE
        // The thread's own policy, set by itself: the program's other threads keep theirs. Once idle, an
        // unprivileged thread cannot take its share back, so only a check that nothing waits for asks it.
        if (m_share == Share::idle) {
            const sched_param parameters{};
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters);
        }
#endif
        bool gaveUp = false;
        try {
            gaveUp = !m_check(m_stop);
        } catch (...) {
            m_onDamage(std::current_exception());
        }
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_gaveUp = gaveUp;
        }
        m_answered.notify_all();
    });
}

IntegrityCheck::~IntegrityCheck()
{
    if (m_thread.joinable())
        m_thread.join();
}

void IntegrityCheck::awaitAnswer()
{
    std::unique_lock lock(m_mutex);
    m_answered.wait(lock, [this] { return m_done; });
}

bool IntegrityCheck::hasAnswered() const
{
    std::lock_guard lock(m_mutex);
    return m_done && !m_gaveUp;
}

bool IntegrityCheck::hasGivenUp() const
{
    std::lock_guard lock(m_mutex);
    return m_gaveUp;
}

void IntegrityCheck::requestStop()
{
    m_stop = true;
    m_stop.notify_all();
}

} // namespace Pellorin
