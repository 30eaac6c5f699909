/*
 * Presents a read session as a pasteboard, listing its items on first demand and answering later
 * calls from the stored result.
 */
#include "Platform/Linux/Pasteboard/ChangeContents.h"

#include "Platform/Linux/Pasteboard/ChangeReadSession.h"

namespace Platform {

ChangeContents::ChangeContents(Pasteboard& live, std::shared_ptr<ChangeReadSession> session,
                               QSet<QString> refusedTypes)
    : m_live(live)
    , m_session(std::move(session))
    , m_refusedTypes(std::move(refusedTypes))
{
}

ChangeContents::~ChangeContents() = default;

qint64 ChangeContents::changeCount() const
{
    return m_session->sawOwnerChange() ? m_live.changeCount() : m_session->changeCount();
}

std::optional<QList<PasteboardItemPtr>> ChangeContents::pasteboardItems()
{
    // The outer optional records that the session was asked, so an absent answer is kept too.
    if (!m_items)
        m_items = m_session->items(*this, m_refusedTypes);
    return *m_items;
}

} // namespace Platform
