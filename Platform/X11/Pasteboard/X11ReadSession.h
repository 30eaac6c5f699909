#pragma once

#include "Platform/Linux/Pasteboard/ChangeReadSession.h"
#include "Platform/Linux/Pasteboard/LeftOutFormats.h"
#include "Platform/Pasteboard/PasteboardItem.h"
#include "Platform/X11/Pasteboard/X11ClipboardConnection.h"
#include "Platform/X11/Pasteboard/X11EarlyReader.h"

#include <QList>
#include <QSet>

#include <memory>
#include <optional>

namespace Platform {

class Pasteboard;

// One read of the clipboard: its target list, then the data of the targets the reader asks for, one at a
// time, tied to one owner: the one of the moment the read began, or the one whose contents were taken early
// (what was taken is served from the snapshot, the rest asked of that owner while it still holds the
// selection; nothing the snapshot holds, tried or left out is asked again). Once that owner is gone or has
// fallen silent, every further answer is "no data", so a read always ends. The bytes of all its transfers
// together stay within a budget: a target that would pass it is left out, the others are still read, and
// one line names what was left out. Logs one line when it gives up on an owner.
class X11ReadSession : public ChangeReadSession, public std::enable_shared_from_this<X11ReadSession> {
public:
    using Patience = X11ClipboardConnection::Patience;
    X11ReadSession(X11ClipboardConnection& connection, Patience patience, qint64 maxBytes,
                   qint64 maxTotalBytes);
    X11ReadSession(X11ClipboardConnection& connection, std::shared_ptr<const X11Snapshot> snapshot,
                   Patience patience, qint64 maxBytes, qint64 maxTotalBytes);
    ~X11ReadSession() override;
    X11ReadSession(const X11ReadSession&) = delete;
    X11ReadSession& operator=(const X11ReadSession&) = delete;

    std::optional<QList<PasteboardItemPtr>> items(Pasteboard& pasteboard,
                                                  const QSet<QString>& refusedTypes) override;

    // The bytes of one target, or absent (and the reason logged once).
    std::optional<QByteArray> fetch(const QByteArray& target);

    bool sawOwnerChange() const override { return m_sawOwnerChange; }
    qint64 changeCount() const override { return m_changeCount; }

private:
    X11ClipboardConnection& m_connection;
    Patience m_patience;
    qint64 m_maxBytes;
    qint64 m_maxTotalBytes;
    qint64 m_totalBytes = 0;
    qint64 m_changeCount;
    std::shared_ptr<const X11Snapshot> m_snapshot;
    LeftOutFormats m_leftOut; // said once the read is over
    bool m_over = false;
    bool m_sawOwnerChange = false;
    bool m_logged = false;
};

} // namespace Platform
