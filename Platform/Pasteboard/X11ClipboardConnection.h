#pragma once

#include "Platform/Keyboard/XcbConnection.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Platform {

// Our own X connection to the CLIPBOARD selection. A dispatcher thread takes every event off the
// connection: each selection-owner change (XFixes) moves the change count at once and is reported, and the
// selection and property events of a transfer go to the transfer that waits for them. Because both kinds
// arrive in the server's order on this one connection, a transfer that finishes after an owner change has
// always seen that change counted.
class X11ClipboardConnection {
public:
    using Clock = std::chrono::steady_clock;

    // onOwnerChange runs on the dispatcher thread after the count moved.
    X11ClipboardConnection(const QString& displayName, std::function<void()> onOwnerChange);
    ~X11ClipboardConnection();
    X11ClipboardConnection(const X11ClipboardConnection&) = delete;
    X11ClipboardConnection& operator=(const X11ClipboardConnection&) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    qint64 changeCount() const { return m_changeCount.load(); }
    // Waits until the change count differs from `from` or the timeout passes; answers whether it moved.
    bool waitForChange(qint64 from, std::chrono::milliseconds timeout);

    enum class Status {
        ok,            // the owner answered with data (possibly empty)
        refused,       // no owner, or the owner cannot give this target
        timedOut,      // the owner did not answer in time
        tooLarge,      // more bytes than allowed; the transfer was abandoned
        ownerChanged,  // the selection changed hands during the transfer
        disconnected,  // no X connection
    };
    struct Transfer {
        Status status = Status::refused;
        QByteArray data;
        QByteArray type; // the type the owner gave the data (e.g. "UTF8_STRING", "ATOM")
    };

    // Asks the CLIPBOARD owner for the target and collects the answer, INCR included. Gives up at the
    // deadline, beyond maxBytes, or as soon as the owner changes away from the one of changeCount
    // `expectedCount`. One transfer at a time (the read thread).
    Transfer convert(const QByteArray& target, Clock::time_point deadline, qint64 maxBytes, qint64 expectedCount);

    // Gives up the selection for whoever holds it: the clipboard is empty afterwards.
    void releaseSelection();

    // Names of atoms (cached; unknown atoms give an empty name).
    QList<QByteArray> atomNames(const QList<uint32_t>& atoms);
    uint32_t atom(const QByteArray& name);

private:
    struct Event {
        uint8_t type = 0;
        uint32_t window = 0;
        uint32_t atom = 0;     // selection notify: property; property notify: atom
        uint32_t target = 0;   // selection notify only
        uint8_t state = 0;     // property notify only
    };

    void dispatch();
    // Waits for the next queued event that matches; discards the others.
    enum class Wait { matched, timedOut, ownerChanged, disconnected };
    Wait waitFor(const std::function<bool(const Event&)>& matches, Clock::time_point deadline, qint64 expectedCount,
                 Event* out);
    Transfer readProperty(uint32_t property, Clock::time_point deadline, qint64 maxBytes, qint64 expectedCount);

    XcbConnection m_connection;
    uint32_t m_window = 0;
    uint32_t m_clipboard = 0;
    uint32_t m_incr = 0;
    uint32_t m_wakeAtom = 0;
    uint32_t m_properties[4] = {};
    unsigned m_nextProperty = 0;
    uint8_t m_xfixesEventBase = 0;
    std::function<void()> m_onOwnerChange;

    std::atomic<qint64> m_changeCount{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<Event> m_events;
    bool m_broken = false;
    std::thread m_dispatcher;

    std::mutex m_atomMutex;
    QHash<uint32_t, QByteArray> m_atomNames;
    QHash<QByteArray, uint32_t> m_atoms;
};

} // namespace Platform
