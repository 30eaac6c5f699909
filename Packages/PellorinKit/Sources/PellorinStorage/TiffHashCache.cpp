#include "PellorinStorage/TiffHashCache.h"

namespace Pellorin {

std::optional<QString> TiffHashCache::lookup(const QString& tiffDigest) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_map.constFind(tiffDigest);
    if (it == m_map.cend())
        return std::nullopt;
    return *it;
}

void TiffHashCache::insert(const QString& tiffDigest, const QString& contentHash)
{
    std::lock_guard lock(m_mutex);
    if (m_map.size() > emptyAbove)
        m_map.clear();
    m_map.insert(tiffDigest, contentHash);
}

void TiffHashCache::remove(const QString& tiffDigest)
{
    std::lock_guard lock(m_mutex);
    m_map.remove(tiffDigest);
}

int TiffHashCache::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_map.size());
}

} // namespace Pellorin
