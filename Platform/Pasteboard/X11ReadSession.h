#pragma once

#include "Platform/Pasteboard/PasteboardItem.h"
#include "Platform/Pasteboard/X11ClipboardConnection.h"

#include <QList>
#include <QSet>

#include <memory>
#include <optional>

namespace Platform {

class Pasteboard;

// One read of the clipboard: its target list, then the data of the targets the reader asks for, all under
// one deadline and tied to the owner of the moment the read began. Once that owner is gone or the time is
// up, every further answer is "no data", so a read always ends. Logs one line when it gives up on an owner.
class X11ReadSession : public std::enable_shared_from_this<X11ReadSession> {
public:
    X11ReadSession(X11ClipboardConnection& connection, std::chrono::milliseconds perTarget,
                   std::chrono::milliseconds perRead, qint64 maxBytes);

    // The clipboard's items as Pasteboard::pasteboardItems() hands them out; absent without an owner. Contents
    // that carry a refused type are listed as one item, and nothing is fetched for them.
    std::optional<QList<PasteboardItemPtr>> items(Pasteboard& pasteboard, const QSet<QString>& refusedTypes);

    // The bytes of one target, or absent (and the reason logged once).
    std::optional<QByteArray> fetch(const QByteArray& target);

private:
    X11ClipboardConnection& m_connection;
    std::chrono::milliseconds m_perTarget;
    X11ClipboardConnection::Clock::time_point m_deadline;
    qint64 m_maxBytes;
    qint64 m_changeCount;
    bool m_over = false;
    bool m_logged = false;
};

} // namespace Platform
