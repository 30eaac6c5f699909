#include "PellorinStorage/Database/IntegrityCheck.h"

#include "VelmorDiagnostics/CrashCapture.h"

namespace Pellorin {

IntegrityCheck::IntegrityCheck(std::function<void()> check, std::function<void(std::exception_ptr)> onDamage)
    : m_check(std::move(check))
    , m_onDamage(std::move(onDamage))
{
}

void IntegrityCheck::start()
{
    m_thread = std::thread([this] {
        Velmor::CrashCapture::prepareThread();
        try {
            m_check();
        } catch (...) {
            m_onDamage(std::current_exception());
        }
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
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
    return m_done;
}

} // namespace Pellorin
