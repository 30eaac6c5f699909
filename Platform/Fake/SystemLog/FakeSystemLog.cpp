#include "Platform/Fake/SystemLog/FakeSystemLog.h"

namespace Platform {

void FakeSystemLog::write(const QString& subsystem, const QString& category, LogLevel level,
                          const QString& message)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back({subsystem, category, level, message});
}

std::vector<FakeSystemLog::Entry> FakeSystemLog::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void FakeSystemLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace Platform
