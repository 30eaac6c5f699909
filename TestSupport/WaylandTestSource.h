#pragma once

// Header only: it drives the Wayland layer's own protocol code, so only test programs that link that
// layer include it.

#include "Platform/Wayland/WaylandConnection.h"
#include "Platform/Wayland/WaylandDataControl.h"
#include "Platform/Wayland/WaylandPipe.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace PellorinTest {

// Another program's copy, made on a connection of its own: it offers the types with their bytes and
// answers each request, or, when told to stall, takes every request and never writes nor closes (a hung
// program). It counts the requests it got, so a test sees whether a copy was ever asked for.
//
// Told to serve one at a time, it answers as some toolkits do: one request after another, in an order of
// its own (the types as listed in `order`, each once it was asked for), each write blocking until the
// reader has taken the bytes, so a reader that waits on one pipe while the source fills another waits for
// ever. Requests for types not in the order are never answered. Told to serve one at a time slowly, it
// sends each of those answers as a trickle (below): a source busy with one type for seconds while the
// others wait.
//
// Told to trickle, it sends each answer in pieces of 64 KiB a few hundredths of a second apart: a source
// that keeps sending, slowly, for longer than a reader waits for a silent one.
class WaylandTestSource {
public:
    enum class Behaviour { answer, stall, oneAtATime, oneAtATimeSlowly, trickle };

    WaylandTestSource(QList<QPair<QByteArray, QByteArray>> offers, Behaviour behaviour = Behaviour::answer,
                      QList<QByteArray> order = {})
        : m_connection(std::make_shared<Platform::WaylandConnection>())
        , m_protocol(m_connection->dataControl())
        , m_offers(std::move(offers))
        , m_behaviour(behaviour)
        , m_order(std::move(order))
    {
        if (m_behaviour == Behaviour::oneAtATime || m_behaviour == Behaviour::oneAtATimeSlowly)
            m_server = std::thread([this] { serveInOrder(); });
    }
    ~WaylandTestSource()
    {
        m_connection->run([this] {
            for (wl_proxy* source : std::as_const(m_sources))
                Platform::WaylandDataControl::destroySource(source);
            if (m_device)
                Platform::WaylandDataControl::destroyDevice(m_device);
            m_connection->flush();
        });
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_requested.notify_all();
        if (m_server.joinable())
            m_server.join();
        for (std::thread& writer : m_writers)
            writer.join();
        std::lock_guard lock(m_mutex);
        for (const int fd : m_held)
            ::close(fd);
        for (const auto& pending : std::as_const(m_pending))
            ::close(pending.second);
    }

    // Takes the clipboard; true once the compositor has seen it.
    bool copy() { return claim() && m_connection->settle(std::chrono::milliseconds(2000)); }

    // Takes the clipboard again with a new source of the same offers, without waiting for the compositor:
    // a program that claims the clipboard over and over.
    bool claim()
    {
        static const Platform::WaylandDataControl::SourceListener listener{
            [](void* data, wl_proxy*, const char* mimeType, int32_t fd) {
                static_cast<WaylandTestSource*>(data)->send(QByteArray(mimeType), fd);
            },
            [](void* data, wl_proxy*) { static_cast<WaylandTestSource*>(data)->m_cancelled = true; }};
        return m_connection->run([this] {
            if (!m_device)
                m_device = m_protocol.getDevice(m_connection->dataControlManager(), m_connection->seat());
            wl_proxy* source = m_protocol.createSource(m_connection->dataControlManager());
            Platform::WaylandDataControl::addSourceListener(source, &listener, this);
            for (const auto& offer : m_offers)
                Platform::WaylandDataControl::offer(source, offer.first.constData());
            Platform::WaylandDataControl::setSelection(m_device, source);
            m_sources.append(source);
            m_connection->flush();
        });
    }

    int requests() const { return m_requests.load(); }
    bool isCancelled() const { return m_cancelled.load(); }
    // The descriptors of requests it holds unanswered (its own, not the reader's).
    int heldDescriptors()
    {
        std::lock_guard lock(m_mutex);
        return int(m_held.size() + m_pending.size());
    }

private:
    QByteArray bytesOf(const QByteArray& mimeType) const
    {
        for (const auto& offer : m_offers)
            if (offer.first == mimeType)
                return offer.second;
        return {};
    }

    void serveInOrder()
    {
        // A reader that gives up closes its end: the write then fails instead of ending the test.
        ::signal(SIGPIPE, SIG_IGN);
        for (const QByteArray& type : std::as_const(m_order)) {
            int fd = -1;
            {
                std::unique_lock lock(m_mutex);
                m_requested.wait(lock, [&] {
                    return m_stopping ||
                           std::any_of(m_pending.begin(), m_pending.end(),
                                       [&](const auto& pending) { return pending.first == type; });
                });
                if (m_stopping)
                    return;
                for (qsizetype i = 0; i < m_pending.size(); ++i) {
                    if (m_pending[i].first == type) {
                        fd = m_pending.takeAt(i).second;
                        break;
                    }
                }
            }
            // Blocking, as a toolkit's write is: the next request waits until the reader took these bytes.
            if (m_behaviour == Behaviour::oneAtATimeSlowly)
                writeTrickle(fd, bytesOf(type));
            else
                writeWhole(fd, bytesOf(type));
            ::close(fd);
        }
    }

    // Writes the bytes, waiting while the pipe is full; false when the reader went away.
    static bool writeWhole(int fd, const QByteArray& bytes)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            written += n;
        }
        return true;
    }

    // Writes the bytes in pieces of 64 KiB a few hundredths of a second apart; false when the reader went
    // away.
    static bool writeTrickle(int fd, const QByteArray& bytes)
    {
        constexpr qsizetype piece = 65536;
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            if (!writeWhole(fd, bytes.mid(at, piece)))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return true;
    }

    void send(const QByteArray& mimeType, int fd)
    {
        ++m_requests;
        if (m_behaviour == Behaviour::oneAtATime || m_behaviour == Behaviour::oneAtATimeSlowly) {
            {
                std::lock_guard lock(m_mutex);
                m_pending.append({mimeType, fd});
            }
            m_requested.notify_all();
            return;
        }
        if (m_behaviour == Behaviour::stall) {
            std::lock_guard lock(m_mutex);
            m_held.append(fd);
            return;
        }
        if (m_behaviour == Behaviour::trickle) {
            ::signal(SIGPIPE, SIG_IGN);
            m_writers.emplace_back([fd, bytes = bytesOf(mimeType)] {
                writeTrickle(fd, bytes);
                ::close(fd);
            });
            return;
        }
        Platform::WaylandPipe::writeAll(fd, bytesOf(mimeType),
                                        Platform::WaylandPipe::Clock::now() + std::chrono::seconds(5));
    }

    std::shared_ptr<Platform::WaylandConnection> m_connection;
    Platform::WaylandDataControl m_protocol;
    QList<QPair<QByteArray, QByteArray>> m_offers;
    Behaviour m_behaviour;
    QList<QByteArray> m_order;
    wl_proxy* m_device = nullptr;
    QList<wl_proxy*> m_sources;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_requested;
    bool m_stopping = false;
    QList<int> m_held;
    QList<QPair<QByteArray, int>> m_pending;
    std::thread m_server;
    std::vector<std::thread> m_writers; // the source's event thread only, until the end
};

} // namespace PellorinTest
