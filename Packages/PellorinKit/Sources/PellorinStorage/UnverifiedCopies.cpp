#include "PellorinStorage/UnverifiedCopies.h"

#include <utility>

namespace Pellorin {

UnverifiedCopies::UnverifiedCopies(qint64 byteBudget)
    : m_byteBudget(byteBudget)
{
}

void UnverifiedCopies::hold(const CapturedClip& clip, bool plainTextOnly)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    m_copies.push_back({clip, plainTextOnly});
    m_bytes += clip.totalSize();
}

bool UnverifiedCopies::isFull() const
{
    std::lock_guard lock(m_mutex);
    return !m_closed && m_bytes >= m_byteBudget;
}

std::vector<UnverifiedCopies::Copy> UnverifiedCopies::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_bytes = 0;
    return std::exchange(m_copies, {});
}

} // namespace Pellorin
