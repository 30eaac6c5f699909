#pragma once

#include "Platform/Pasteboard/Pasteboard.h"

#include <memory>

namespace Platform {

class ChangeReadSession;

// The contents of one clipboard change, seen as a read-only pasteboard: its items come from the change's
// read session, and its change count stays the change's own until an answer shows the owner gone, when it
// becomes the live count, so a reader can tell a copy replaced before it was read from one that offered
// nothing.
class ChangeContents : public Pasteboard {
    Q_OBJECT
public:
    ChangeContents(Pasteboard& live, std::shared_ptr<ChangeReadSession> session, QSet<QString> refusedTypes);
    ~ChangeContents() override;

    qint64 changeCount() const override;
    std::optional<QList<PasteboardItemPtr>> pasteboardItems() override;
    void clearContents() override {}
    bool writeObjects(const QList<PasteboardItemPtr>&) override { return false; }
    int accessBehavior() const override { return m_live.accessBehavior(); }

private:
    Pasteboard& m_live;
    std::shared_ptr<ChangeReadSession> m_session;
    QSet<QString> m_refusedTypes;
    std::optional<std::optional<QList<PasteboardItemPtr>>> m_items;
};

} // namespace Platform
