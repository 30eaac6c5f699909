#pragma once

#include "Platform/Linux/Pasteboard/ChangeReadSession.h"
#include "Platform/Linux/Pasteboard/LeftOutFormats.h"
#include "Platform/Pasteboard/PasteboardItem.h"
#include "Platform/Wayland/Pasteboard/WaylandSelection.h"

#include <QList>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

class Pasteboard;

// One read of one clipboard change on Wayland: its types, then the data of the types the reader asks for,
// taken early or asked of the source through a pipe, within one budget of bytes (a type that would pass it
// is left out, the others still read, and one line names what was left out). Once the source is gone or has
// fallen silent, every further answer is "no data", so a read always ends. Logs one line when it gives up
// on a source.
class WaylandReadSession : public ChangeReadSession, public std::enable_shared_from_this<WaylandReadSession> {
public:
    WaylandReadSession(WaylandSelectionPtr selection, std::function<qint64()> liveChangeCount,
                       std::chrono::milliseconds silence, qint64 maxBytes, qint64 maxTotalBytes);

    std::optional<QList<PasteboardItemPtr>> items(Pasteboard& pasteboard,
                                                  const QSet<QString>& refusedTypes) override;
    // The bytes of one offered type, or absent (and the reason logged once).
    std::optional<QByteArray> fetch(const QByteArray& mimeType);

    bool sawOwnerChange() const override { return m_sawOwnerChange; }
    qint64 changeCount() const override { return m_selection->changeCount(); }

private:
    static void log(const QString& line);
    void logOnce(const QString& line);

    WaylandSelectionPtr m_selection;
    std::function<qint64()> m_live;
    std::chrono::milliseconds m_silence;
    // Only a fault could keep a read going this long: every wait ends by the source's silence first.
    WaylandPipe::Clock::time_point m_bound;
    qint64 m_maxBytes;
    qint64 m_maxTotalBytes;
    qint64 m_totalBytes = 0;
    bool m_over = false;
    bool m_sawOwnerChange = false;
    bool m_logged = false;
    LeftOutFormats m_leftOut; // said once the read is over
};

} // namespace Platform
