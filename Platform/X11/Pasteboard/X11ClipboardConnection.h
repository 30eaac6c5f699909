#pragma once

#include "Platform/X11/X11Connection.h"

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
#include <optional>
#include <thread>

namespace Platform {

// Our own X connection to the CLIPBOARD selection. A dispatcher thread takes every event off the
// connection: each selection-owner change (XFixes) moves the change count at once and is reported, and the
// selection and property events of a transfer go to the transfer that waits for them. Both kinds arrive in
// the server's order on this one connection, and each event carries the sequence number of the last of our
// requests the server had handled: so a transfer knows whether the server passed its request to the owner
// it expected or to a later one, even when the answer arrives after the next owner change. Several
// transfers may be in flight at once, from any threads.
class X11ClipboardConnection {
public:
    using Clock = std::chrono::steady_clock;

    // One selection-owner change as the server reported it.
    struct OwnerChange {
        qint64 changeCount = 0; // the count after this change
        uint32_t owner = 0;     // the new owner's window, or none
        uint32_t timestamp = 0; // the server time the new owner took the selection
    };

    struct Request;
    // onOwnerChange runs on the dispatcher thread after the count moved; onAnswer runs there once the answer
    // to a request in flight has arrived (it stays queued for collect() or takeAnswer()). Neither may wait on
    // an event; a round trip to the server is fine.
    // onActiveWindowChange runs there each time the desktop's active window changed, before any owner change
    // that came after it.
    X11ClipboardConnection(const QString& displayName, std::function<void(const OwnerChange&)> onOwnerChange,
                           std::function<void(const Request&)> onAnswer = {},
                           std::function<void()> onActiveWindowChange = {});
    ~X11ClipboardConnection();
    X11ClipboardConnection(const X11ClipboardConnection&) = delete;
    X11ClipboardConnection& operator=(const X11ClipboardConnection&) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    qint64 changeCount() const { return m_changeCount.load(); }
    // How many times the active window (_NET_ACTIVE_WINDOW) changed. Seen on this connection, so in the
    // server's order with the owner changes: a copy made after a switch of windows finds it counted.
    qint64 activeWindowChangeCount() const { return m_activeWindowChanges.load(); }
    // activeWindowChangeCount() as it was when the owner change that made `changeCount` was counted;
    // absent when that change is too far back to be known (or not counted yet).
    std::optional<qint64> activeWindowChangeCountAt(qint64 changeCount) const;
    // The window that took the selection at that owner change; 0 when none did or the change is too far
    // back to be known.
    uint32_t ownerAt(qint64 changeCount) const;
    // The same, absent when the change is too far back to be known (or not counted yet); 0 when the
    // selection was left to no one.
    std::optional<uint32_t> knownOwnerAt(qint64 changeCount) const;
    // activeWindowChangeCount() once every event the server sent before this call has been handled: a
    // switch of windows made before it is counted. Absent when the dispatcher did not get that far in time.
    std::optional<qint64> settledActiveWindowChangeCount(std::chrono::milliseconds timeout);
    // Waits until the change count differs from `from` or the timeout passes; answers whether it moved.
    bool waitForChange(qint64 from, std::chrono::milliseconds timeout);

    enum class Status {
        ok,           // the owner answered with data (possibly empty)
        refused,      // no owner, or the owner cannot give this target
        timedOut,     // the owner did not answer in time
        tooLarge,     // more bytes than allowed; the transfer was abandoned
        ownerChanged, // the request reached another owner than the expected one, or the owner left
                      // mid-transfer
        disconnected, // no X connection
    };
    struct Transfer {
        Status status = Status::refused;
        QByteArray data;
        QByteArray type; // the type the owner gave the data (e.g. "UTF8_STRING", "ATOM")
    };

    // One conversion sent to the CLIPBOARD owner and not yet collected.
    struct Request {
        uint32_t target = 0;
        uint32_t property = 0;
        uint32_t time = 0;
        uint32_t sequence = 0; // the request's sequence number: tells which owner the server passed it to
        bool operator==(const Request&) const = default;
    };

    // Sends conversions of the targets to the owner at once, in one flush, from any thread. `time` is the
    // time the expected owner took the selection (an owner that took it again since refuses), or 0 for
    // the current time. Each request is collected exactly once.
    QList<Request> request(const QList<QByteArray>& targets, uint32_t time = 0);
    // How long a transfer waits on its owner. An owner that answers late but answers is not a stalled one:
    // a transfer is given up when nothing of it has come for `silence` (each piece of an INCR transfer
    // starts the wait anew), or once a later owner took the selection and `grace` has passed since.
    struct Patience {
        std::chrono::milliseconds silence{3000};
        std::chrono::milliseconds grace{500};
    };
    // Waits for the answer to the request and reads it, INCR included. The answer counts only when the
    // server passed the request to the owner of `expectedCount`. Gives up as `patience` says, or beyond
    // maxBytes: then an INCR transfer is still followed to its end (its pieces dropped, up to maxBytes
    // more), since an owner that serves one transfer at a time answers nothing else until it ends.
    Transfer collect(const Request& request, Patience patience, qint64 maxBytes, qint64 expectedCount);
    // collect() without waiting for anything but the server, so the dispatcher thread may use it: absent
    // while no answer has arrived, or when the answer comes in pieces (INCR), which collect() then reads.
    std::optional<Transfer> takeAnswer(const Request& request, qint64 maxBytes, qint64 expectedCount);
    // Gives up a request without waiting for its answer, which is dropped should it still come.
    void abandon(const Request& request);
    // request() and collect() for one target.
    Transfer convert(const QByteArray& target, Patience patience, qint64 maxBytes, qint64 expectedCount,
                     uint32_t time = 0);
    // Ends every wait on an owner at once and every later one before it begins, for a program that quits:
    // the transfers end as timed out.
    void interrupt();

    // Whether the window belongs to the given X client's resource range (a client's own windows).
    static bool isWindowOfClient(uint32_t window, uint32_t resourceBase, uint32_t resourceMask)
    {
        return resourceMask != 0 && (window & ~resourceMask) == resourceBase;
    }

    // Gives up the selection for whoever holds it: the clipboard is empty afterwards.
    void releaseSelection();

    // The atoms of a TARGETS answer.
    static QList<uint32_t> atomList(const QByteArray& data);
    // Names of atoms (cached; unknown atoms give an empty name).
    QList<QByteArray> atomNames(const QList<uint32_t>& atoms);
    uint32_t atom(const QByteArray& name);

    // The longest target list read (16,384 targets); a longer one is refused as too large.
    static constexpr qint64 maxTargetListBytes = 64 * 1024;
    // Of a target list, only the first ones are looked at: each costs a name lookup, and no real program
    // offers this many formats of one copy.
    static constexpr qsizetype maxTargets = 256;
    // A piece of an INCR transfer is one property value, which no server lets grow past its largest
    // request (16 MiB with BIG-REQUESTS). What an abandoned transfer may still bring before it is left.
    static constexpr qint64 maxChunkBytes = 16LL * 1024 * 1024;
    static constexpr qint64 maxDrainBytes = 8LL * 1024 * 1024;

private:
    struct Event {
        uint8_t type = 0;
        uint32_t window = 0;
        uint32_t atom = 0;   // selection notify: property; property notify: atom
        uint32_t target = 0; // selection notify only
        uint8_t state = 0;   // property notify only
        uint32_t time = 0;   // selection notify only: the time of the request it answers
    };
    // Whether the event is the owner's answer to the request.
    static bool answers(const Event& event, const Request& request);
    struct Change {
        uint32_t sequence = 0; // the last of our requests the server had handled when the change happened
        qint64 countAfter = 0;
        Clock::time_point at;
    };

    void dispatch();
    // Follows the class of the active window as well (dispatcher thread, or before it starts).
    void watchActiveWindow();
    bool isAwaited(const Event& event) const; // under m_mutex
    // Whether the server passed the request to a later owner than that of expectedCount. Under m_mutex.
    bool wentToLaterOwner(const Request& request, qint64 expectedCount) const;
    // Waits for the next queued event of the request that matches.
    enum class Wait { matched, timedOut, ownerChanged, disconnected };
    Wait waitFor(const std::function<bool(const Event&)>& matches, const Request& request, Patience patience,
                 qint64 expectedCount, Event* out);
    Transfer readProperty(const Request& request, uint32_t property, Patience patience, qint64 maxBytes,
                          qint64 expectedCount);
    void forget(const Request& request);

    XcbConnection m_connection;
    uint32_t m_window = 0;
    uint32_t m_clipboard = 0;
    uint32_t m_incr = 0;
    uint32_t m_wakeAtom = 0;
    uint32_t m_root = 0;
    uint32_t m_activeWindowAtom = 0;
    QList<uint32_t> m_properties; // a transfer's property is used by no other transfer in flight
    std::atomic<unsigned> m_nextProperty{0};
    uint8_t m_xfixesEventBase = 0;
    std::function<void(const OwnerChange&)> m_onOwnerChange;
    std::function<void(const Request&)> m_onAnswer;
    std::function<void()> m_onActiveWindowChange;
    std::atomic<qint64> m_activeWindowChanges{0};
    uint32_t m_settleAtom = 0;
    uint32_t m_watchedWindow = 0; // the active window as last seen; dispatcher thread
    std::atomic<uint32_t> m_settleSent{0};
    uint32_t m_settleSeen = 0; // under m_mutex
    // Of the latest owner changes, the count of active-window changes each came after (under m_mutex).
    struct FrontAt {
        qint64 changeCount = 0;
        qint64 frontCount = 0;
        uint32_t owner = 0;
    };
    std::deque<FrontAt> m_frontAt;
    static constexpr size_t maxFrontAt = 1024;

    std::atomic<qint64> m_changeCount{0};
    std::atomic<bool> m_stopping{false};
    bool m_interrupted = false; // under m_mutex
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<Event> m_events; // events of requests in flight only
    QList<Request> m_inFlight;
    std::deque<Change> m_changes; // the latest owner changes
    bool m_broken = false;
    std::thread m_dispatcher;

    std::mutex m_atomMutex;
    QHash<uint32_t, QByteArray> m_atomNames;
    QHash<QByteArray, uint32_t> m_atoms;
};

} // namespace Platform
