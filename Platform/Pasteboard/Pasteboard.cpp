/*
 * Records a served request as time, then count, then signal, so whoever sees the count move finds
 * the time already updated.
 */
#include "Platform/Pasteboard/Pasteboard.h"

namespace Platform {

void Pasteboard::noteServedRequest()
{
    m_lastServedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    ++m_servedRequests;
    emit requestServed();
}

} // namespace Platform
