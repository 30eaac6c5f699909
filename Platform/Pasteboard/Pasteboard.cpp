#include "Platform/Pasteboard/Pasteboard.h"

namespace Platform {

void Pasteboard::noteServedRequest()
{
    ++m_servedRequests;
    emit requestServed();
}

} // namespace Platform
