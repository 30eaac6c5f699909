/*
 * Answers from the read session of one change, which also tells whether the change's own count
 * still holds.
 */
#include "Platform/Wayland/Pasteboard/WaylandChangeContents.h"

#include "Platform/Wayland/Pasteboard/WaylandReadSession.h"

namespace Platform {

WaylandChangeContents::WaylandChangeContents(Pasteboard& live, std::shared_ptr<WaylandReadSession> session,
                                             QSet<QString> refusedTypes)
    : m_live(live)
    , m_session(std::move(session))
    , m_refusedTypes(std::move(refusedTypes))
{
}

WaylandChangeContents::~WaylandChangeContents() = default;

qint64 WaylandChangeContents::changeCount() const
{
    return m_session->sawOwnerChange() ? m_live.changeCount() : m_session->changeCount();
}

std::optional<QList<PasteboardItemPtr>> WaylandChangeContents::pasteboardItems()
{
    // The outer optional says whether the session was asked, the inner one is its answer, so an
    // absent answer is kept too and not asked for again.
    if (!m_items)
        m_items = m_session->items(*this, m_refusedTypes);
    return *m_items;
}

} // namespace Platform
