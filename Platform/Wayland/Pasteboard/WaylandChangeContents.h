#pragma once

#include "Platform/Pasteboard/Pasteboard.h"

#include <memory>

namespace Platform {

class WaylandReadSession;

// The contents of one clipboard change on Wayland, seen as a read-only pasteboard: its items come from
// what was taken early and from the change's source while it still serves. Its change count stays the
// change's own until an answer shows the source gone, when it becomes the live count.
class WaylandChangeContents : public Pasteboard {
    Q_OBJECT
public:
    WaylandChangeContents(Pasteboard& live, std::shared_ptr<WaylandReadSession> session,
                          QSet<QString> refusedTypes);
    ~WaylandChangeContents() override;

    qint64 changeCount() const override;
    std::optional<QList<PasteboardItemPtr>> pasteboardItems() override;
    void clearContents() override {}
    bool writeObjects(const QList<PasteboardItemPtr>&) override { return false; }
    int accessBehavior() const override { return m_live.accessBehavior(); }

private:
    Pasteboard& m_live;
    std::shared_ptr<WaylandReadSession> m_session;
    QSet<QString> m_refusedTypes;
    std::optional<std::optional<QList<PasteboardItemPtr>>> m_items;
};

} // namespace Platform
