#pragma once

#include "Platform/Wayland/WaylandPipe.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

struct wl_proxy;

namespace Platform {

class WaylandConnection;

// One clipboard change as the compositor announced it: the offer (absent when the clipboard was emptied),
// the types it was announced with, and what was taken of it early. The offer is destroyed with the last
// holder of this object, so a read that holds it may still ask the source.
class WaylandSelection {
public:
    WaylandSelection(std::shared_ptr<WaylandConnection> connection, wl_proxy* offer,
                     QList<QByteArray> mimeTypes, qint64 changeCount, qint64 frontChanges,
                     qsizetype announcedTypes = -1);
    ~WaylandSelection();
    WaylandSelection(const WaylandSelection&) = delete;
    WaylandSelection& operator=(const WaylandSelection&) = delete;

    qint64 changeCount() const { return m_changeCount; }
    // The switches of windows counted when the change arrived.
    qint64 frontChanges() const { return m_frontChanges; }
    const QList<QByteArray>& mimeTypes() const { return m_mimeTypes; }
    // How many types the source announced, those left out past the bound included.
    qsizetype announcedTypes() const { return m_announcedTypes; }
    bool hasOffer() const { return m_offer != nullptr; }

    // Asks the source to write the type's bytes into a new pipe; the read end, or -1. Any thread.
    int request(const QByteArray& mimeType);

    // Early taking: the types about to be read the moment the change arrived, then each one's transfer.
    void beginTaking(const QList<QByteArray>& mimeTypes);
    void finishTaking(const QByteArray& mimeType, WaylandPipe::Transfer transfer);
    // Every type still pending ends without data. Wakes whoever waits for a type.
    void endTaking();
    bool wasTaken() const;
    qint64 takenBytes() const;
    // The transfer taken early for the type, waiting for it while it runs (until the deadline); absent when
    // the type was not taken.
    std::optional<WaylandPipe::Transfer> taken(const QByteArray& mimeType,
                                               WaylandPipe::Clock::time_point deadline);
    // Waits until every type taken early has ended (or the deadline passed); true once none is pending.
    bool waitForTaking(WaylandPipe::Clock::time_point deadline);

private:
    std::shared_ptr<WaylandConnection> m_connection;
    wl_proxy* m_offer;
    QList<QByteArray> m_mimeTypes;
    qint64 m_changeCount;
    qint64 m_frontChanges;
    qsizetype m_announcedTypes;

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_taking = false;
    QList<QByteArray> m_pending;
    QHash<QByteArray, WaylandPipe::Transfer> m_taken;
    qint64 m_bytes = 0;
};

using WaylandSelectionPtr = std::shared_ptr<WaylandSelection>;

} // namespace Platform
