/*
 * Presents a shared read session as the pasteboard of a single clipboard change, fetching the
 * items on first request.
 */
#include "Platform/X11/Pasteboard/X11ChangeContents.h"

#include "Platform/X11/Pasteboard/X11ReadSession.h"

namespace Platform {

X11ChangeContents::X11ChangeContents(Pasteboard& live, std::shared_ptr<X11ReadSession> session, qint64 change,
                                     QSet<QString> refusedTypes)
    : m_live(live)
    , m_session(std::move(session))
    , m_change(change)
    , m_refusedTypes(std::move(refusedTypes))
{
}

X11ChangeContents::~X11ChangeContents() = default;

qint64 X11ChangeContents::changeCount() const
{
    return m_session->sawOwnerChange() ? m_live.changeCount() : m_change;
}

std::optional<QList<PasteboardItemPtr>> X11ChangeContents::pasteboardItems()
{
    // The outer optional tells whether the session was asked, the inner one holds its answer, so
    // even an empty answer is kept and not requested again.
    if (!m_items)
        m_items = m_session->items(*this, m_refusedTypes);
    return *m_items;
}

} // namespace Platform
