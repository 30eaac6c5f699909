#pragma once

#include "Platform/Pasteboard/Pasteboard.h"

#include <memory>

namespace Platform {

class X11ReadSession;

// The contents of one clipboard change as taken early, seen as a read-only pasteboard: its items come from
// the snapshot (and from the owner of that change for what was not taken), and its change count stays the
// change's own until an answer shows that owner gone, when it becomes the live count.
class X11ChangeContents : public Pasteboard {
    Q_OBJECT
public:
    X11ChangeContents(Pasteboard& live, std::shared_ptr<X11ReadSession> session, qint64 change,
                      QSet<QString> refusedTypes);
    ~X11ChangeContents() override;

    qint64 changeCount() const override;
    std::optional<QList<PasteboardItemPtr>> pasteboardItems() override;
    void clearContents() override {}
    bool writeObjects(const QList<PasteboardItemPtr>&) override { return false; }
    int accessBehavior() const override { return m_live.accessBehavior(); }

private:
    Pasteboard& m_live;
    std::shared_ptr<X11ReadSession> m_session;
    qint64 m_change;
    QSet<QString> m_refusedTypes;
    std::optional<std::optional<QList<PasteboardItemPtr>>> m_items;
};

} // namespace Platform
