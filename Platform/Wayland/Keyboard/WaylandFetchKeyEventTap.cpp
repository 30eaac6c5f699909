#include "Platform/Wayland/Keyboard/WaylandFetchKeyEventTap.h"

#include "Platform/Pasteboard/Pasteboard.h"

namespace Platform {

WaylandFetchKeyEventTap::WaylandFetchKeyEventTap(std::shared_ptr<Pasteboard> pasteboard, KeyCode pasteKey,
                                                 QObject* parent)
    : KeyEventTap(parent)
    , m_pasteboard(std::move(pasteboard))
    , m_pasteKey(pasteKey)
{
}

WaylandFetchKeyEventTap::~WaylandFetchKeyEventTap()
{
    stop();
}

bool WaylandFetchKeyEventTap::start()
{
    if (m_connection)
        return true;
    if (!m_pasteboard || m_pasteKey == 0)
        return false;
    // Queued: the fetch is still being answered when the pasteboard tells, and the stack must not replace
    // the contents under it.
    m_connection = connect(
        m_pasteboard.get(), &Pasteboard::requestServed, this,
        [this] {
            emit keyPressed(KeyPress{m_pasteKey, false, KeyModifier::Control});
        },
        Qt::QueuedConnection);
    return true;
}

void WaylandFetchKeyEventTap::stop()
{
    if (m_connection)
        disconnect(m_connection);
    m_connection = {};
}

} // namespace Platform
