/*
 * Holds one clipboard offer and what was read of it ahead of time. The early reader names its
 * types with beginTaking, hands in each result through finishTaking and closes with endTaking;
 * readers on other threads block in taken or waitForTaking until the pending list lets them go.
 * That state is guarded by m_mutex, while the offer and its types stay fixed after construction.
 */
#include "Platform/Wayland/Pasteboard/WaylandSelection.h"

#include "Platform/Wayland/WaylandConnection.h"
#include "Platform/Wayland/WaylandDataControl.h"

#include <unistd.h>

namespace Platform {

WaylandSelection::WaylandSelection(std::shared_ptr<WaylandConnection> connection, wl_proxy* offer,
                                   QList<QByteArray> mimeTypes, qint64 changeCount, qint64 frontChanges,
                                   qsizetype announcedTypes)
    : m_connection(std::move(connection))
    , m_offer(offer)
    , m_mimeTypes(std::move(mimeTypes))
    , m_changeCount(changeCount)
    , m_frontChanges(frontChanges)
    , m_announcedTypes(announcedTypes < 0 ? m_mimeTypes.size() : announcedTypes)
{
}

WaylandSelection::~WaylandSelection()
{
    // The proxy is destroyed on the event thread, so the task captures the pointer and not this
    // object, which is gone by then.
    if (m_offer && m_connection)
        m_connection->post([offer = m_offer] { WaylandDataControl::destroyOffer(offer); });
}

int WaylandSelection::request(const QByteArray& mimeType)
{
    int readEnd = -1;
    int writeEnd = -1;
    if (!m_offer || !WaylandPipe::make(readEnd, writeEnd))
        return -1;
    // libwayland duplicates the descriptor, so ours is closed at once; left open, it would keep
    // the reader from ever seeing the end of the data.
    WaylandDataControl::receive(m_offer, mimeType.constData(), writeEnd);
    ::close(writeEnd);
    m_connection->flush();
    return readEnd;
}

void WaylandSelection::beginTaking(const QList<QByteArray>& mimeTypes)
{
    std::lock_guard lock(m_mutex);
    m_taking = true;
    m_pending = mimeTypes;
}

void WaylandSelection::finishTaking(const QByteArray& mimeType, WaylandPipe::Transfer transfer)
{
    {
        std::lock_guard lock(m_mutex);
        // Leaving the pending list and storing the transfer happen under one lock, so a waiter
        // that wakes finds the result there.
        m_pending.removeAll(mimeType);
        m_bytes += transfer.data.size();
        m_taken.insert(mimeType, std::move(transfer));
    }
    m_condition.notify_all();
}

void WaylandSelection::endTaking()
{
    {
        std::lock_guard lock(m_mutex);
        for (const QByteArray& mimeType : std::as_const(m_pending))
            m_taken.insert(mimeType, WaylandPipe::Transfer{});
        m_pending.clear();
    }
    m_condition.notify_all();
}

bool WaylandSelection::wasTaken() const
{
    std::lock_guard lock(m_mutex);
    return m_taking;
}

qint64 WaylandSelection::takenBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::optional<WaylandPipe::Transfer> WaylandSelection::taken(const QByteArray& mimeType,
                                                             WaylandPipe::Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    m_condition.wait_until(lock, deadline, [&] { return !m_pending.contains(mimeType); });
    if (m_pending.contains(mimeType))
        return WaylandPipe::Transfer{WaylandPipe::Status::timedOut, {}};
    const auto it = m_taken.constFind(mimeType);
    // Neither pending nor stored means it was never taken early, and the caller has to request it.
    if (it == m_taken.constEnd())
        return std::nullopt;
    return *it;
}

bool WaylandSelection::waitForTaking(WaylandPipe::Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return m_condition.wait_until(lock, deadline, [&] { return m_pending.isEmpty(); });
}

} // namespace Platform
