#pragma once

// Header only: it drives the Wayland layer's own protocol code, so only test programs that link that
// layer include it.

#include "Platform/Wayland/WaylandConnection.h"
#include "Platform/Wayland/WaylandDataControl.h"
#include "Platform/Wayland/WaylandPipe.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <atomic>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace PellorinTest {

// Another program's copy, made on a connection of its own: it offers the types with their bytes and
// answers each request, or, when told to stall, takes every request and never writes nor closes (a hung
// program). It counts the requests it got, so a test sees whether a copy was ever asked for.
class WaylandTestSource {
public:
    enum class Behaviour { answer, stall };

    WaylandTestSource(QList<QPair<QByteArray, QByteArray>> offers, Behaviour behaviour = Behaviour::answer)
        : m_connection(std::make_shared<Platform::WaylandConnection>())
        , m_protocol(m_connection->dataControl())
        , m_offers(std::move(offers))
        , m_behaviour(behaviour)
    {
    }
    ~WaylandTestSource()
    {
        m_connection->run([this] {
            if (m_source)
                Platform::WaylandDataControl::destroySource(m_source);
            if (m_device)
                Platform::WaylandDataControl::destroyDevice(m_device);
            m_connection->flush();
        });
        std::lock_guard lock(m_mutex);
        for (const int fd : m_held)
            ::close(fd);
    }

    // Takes the clipboard; true once the compositor has seen it.
    bool copy()
    {
        static const Platform::WaylandDataControl::SourceListener listener{
            [](void* data, wl_proxy*, const char* mimeType, int32_t fd) {
                static_cast<WaylandTestSource*>(data)->send(QByteArray(mimeType), fd);
            },
            [](void* data, wl_proxy*) { static_cast<WaylandTestSource*>(data)->m_cancelled = true; }};
        const bool ran = m_connection->run([this] {
            m_device = m_protocol.getDevice(m_connection->dataControlManager(), m_connection->seat());
            m_source = m_protocol.createSource(m_connection->dataControlManager());
            Platform::WaylandDataControl::addSourceListener(m_source, &listener, this);
            for (const auto& offer : m_offers)
                Platform::WaylandDataControl::offer(m_source, offer.first.constData());
            Platform::WaylandDataControl::setSelection(m_device, m_source);
            m_connection->flush();
        });
        return ran && m_connection->settle(std::chrono::milliseconds(2000));
    }

    int requests() const { return m_requests.load(); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    void send(const QByteArray& mimeType, int fd)
    {
        ++m_requests;
        if (m_behaviour == Behaviour::stall) {
            std::lock_guard lock(m_mutex);
            m_held.append(fd);
            return;
        }
        QByteArray bytes;
        for (const auto& offer : m_offers)
            if (offer.first == mimeType)
                bytes = offer.second;
        Platform::WaylandPipe::writeAll(fd, bytes,
                                        Platform::WaylandPipe::Clock::now() + std::chrono::seconds(5));
    }

    std::shared_ptr<Platform::WaylandConnection> m_connection;
    Platform::WaylandDataControl m_protocol;
    QList<QPair<QByteArray, QByteArray>> m_offers;
    Behaviour m_behaviour;
    wl_proxy* m_device = nullptr;
    wl_proxy* m_source = nullptr;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    QList<int> m_held;
};

} // namespace PellorinTest
