/*
 * Fetches clipboard data over a private X connection and counts owner changes. The constructor
 * sets up a hidden window and starts a thread that takes events off the connection, moves the
 * count and queues transfer events under m_mutex. convert() runs on the caller's thread: it sends
 * a request, waits in waitFor() for the queued answer and lets readProperty() collect the bytes,
 * in one piece or in chunks. Replies to requests are read directly by the calling thread, while
 * events reach it through the queue. The atom caches have their own mutex, so name lookups do not
 * hold up the event queue.
 */
#include "Platform/Pasteboard/X11ClipboardConnection.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Platform {

namespace {

// xcb allocates replies and events with malloc, so they are released with free rather than delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* raw)
{
    return Reply<T>(raw, &std::free);
}

// Costs one round trip to the server. The 0 passed for only-if-exists makes the server create an
// unknown atom, so XCB_ATOM_NONE comes back just when the request fails.
uint32_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    auto answer = reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    return answer ? answer->atom : uint32_t(XCB_ATOM_NONE);
}

} // namespace

// m_connection is assigned only after the whole setup has succeeded. An early return therefore
// leaves isConnected() false and no thread running, and the other methods test for that.
X11ClipboardConnection::X11ClipboardConnection(const QString& displayName, std::function<void()> onOwnerChange)
    : m_onOwnerChange(std::move(onOwnerChange))
{
    XcbConnection connection = connectToDisplay(displayName);
    if (!connection || !hasExtension(connection.get(), &xcb_xfixes_id))
        return;
    xcb_connection_t* c = connection.get();
    // XFixes requires a client to negotiate the version before it uses the extension's other
    // requests.
    auto version = reply(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
    if (!version)
        return;
    // The server assigns extension event numbers at run time, so dispatch() adds the event's
    // offset to this base.
    m_xfixesEventBase = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_window = xcb_generate_id(c);
    // Chunked transfers depend on this mask: each new chunk is announced by a property event on
    // this window.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    m_clipboard = internAtom(c, "CLIPBOARD");
    m_incr = internAtom(c, "INCR");
    m_wakeAtom = internAtom(c, "_PELLORIN_CLIPBOARD_WAKE");
    // convert() takes these four in turn: its first four requests use 0 to 3 and the fifth uses 0
    // again.
    for (unsigned i = 0; i < 4; ++i)
        m_properties[i] = internAtom(c, "_PELLORIN_SELECTION_" + QByteArray::number(i));
    // Window destruction and client exit are selected too, so an owner that vanishes without a
    // successor also moves the count.
    xcb_xfixes_select_selection_input(c, m_window, m_clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // A round trip, so the selection input is in effect before anyone relies on the count.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c))
        return;
    // The connection is stored before the thread starts, because dispatch() reads m_connection,
    // the event base and the wake setup without a lock.
    m_connection = std::move(connection);
    m_dispatcher = std::thread([this] { dispatch(); });
}

X11ClipboardConnection::~X11ClipboardConnection()
{
    if (!m_connection)
        return;
    // Set before the wake message goes out. dispatch() leaves on a client message only if the flag
    // is already set; in the other order it could consume the message, go back to waiting and
    // leave join() blocked.
    m_stopping = true;
    xcb_client_message_event_t wake;
    std::memset(&wake, 0, sizeof wake);
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = m_window;
    wake.type = m_wakeAtom;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is this connection, so the blocked xcb_wait_for_event() returns.
    xcb_send_event(m_connection.get(), 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(m_connection.get());
    // The thread uses the connection until it ends, so it is joined before the window and the
    // members go away. If the connection broke earlier, the thread has already returned and join()
    // does not wait.
    m_dispatcher.join();
    xcb_destroy_window(m_connection.get(), m_window);
    xcb_flush(m_connection.get());
}

void X11ClipboardConnection::dispatch()
{
    xcb_connection_t* c = m_connection.get();
    while (true) {
        xcb_generic_event_t* raw = xcb_wait_for_event(c);
        // Null means the connection failed. Waiters are woken so that they report the loss at once
        // instead of sitting out their deadline.
        if (!raw) {
            std::lock_guard lock(m_mutex);
            m_broken = true;
            m_condition.notify_all();
            return;
        }
        auto event = reply(raw);
        // The top bit marks events sent by another client. A selection owner answers that way, so
        // its notify arrives as 31 + 128 = 159, and the mask brings it back to 31.
        const uint8_t type = event->response_type & 0x7f;
        if (type == m_xfixesEventBase + XCB_XFIXES_SELECTION_NOTIFY) {
            {
                // The count is atomic, yet it moves under the mutex: otherwise a waiter could test
                // the old value, miss the notification and then go to sleep.
                std::lock_guard lock(m_mutex);
                ++m_changeCount;
            }
            m_condition.notify_all();
            // Called without the lock, so the callback may use methods that take m_mutex. It must
            // not wait for a transfer or a change, since this very thread delivers the events that
            // would end the wait.
            if (m_onOwnerChange)
                m_onOwnerChange();
        } else if (type == XCB_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
            std::lock_guard lock(m_mutex);
            m_events.push_back({type, notify->requestor, notify->property, notify->target, 0});
            m_condition.notify_all();
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            std::lock_guard lock(m_mutex);
            m_events.push_back({type, notify->window, notify->atom, 0, notify->state});
            m_condition.notify_all();
        } else if (type == XCB_CLIENT_MESSAGE && m_stopping) {
            return;
        }
    }
}

bool X11ClipboardConnection::waitForChange(qint64 from, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // A broken connection also ends the wait, so the count is compared once more to answer false
    // when it did not move.
    return m_condition.wait_for(lock, timeout, [&] { return m_changeCount.load() != from || m_broken; })
        && m_changeCount.load() != from;
}

X11ClipboardConnection::Wait X11ClipboardConnection::waitFor(const std::function<bool(const Event&)>& matches,
                                                             Clock::time_point deadline, qint64 expectedCount,
                                                             Event* out)
{
    std::unique_lock lock(m_mutex);
    while (true) {
        // The queue is drained before the other conditions are tested, so an answer that has
        // already arrived is delivered even when an owner change was counted meanwhile.
        while (!m_events.empty()) {
            const Event event = m_events.front();
            m_events.pop_front();
            if (matches(event)) {
                *out = event;
                return Wait::matched;
            }
        }
        if (m_broken)
            return Wait::disconnected;
        if (m_changeCount.load() != expectedCount)
            return Wait::ownerChanged;
        // If an event slipped in just as the time ran out, the loop goes round once more to look
        // at it. If that does not match, the next wait times out immediately.
        if (m_condition.wait_until(lock, deadline) == std::cv_status::timeout && m_events.empty())
            return Wait::timedOut;
    }
}

X11ClipboardConnection::Transfer X11ClipboardConnection::convert(const QByteArray& target, Clock::time_point deadline,
                                                                 qint64 maxBytes, qint64 expectedCount)
{
    Transfer result;
    if (!m_connection) {
        result.status = Status::disconnected;
        return result;
    }
    // Tested before the request is sent, so a reader tied to an earlier owner does not ask the new
    // one.
    if (m_changeCount.load() != expectedCount) {
        result.status = Status::ownerChanged;
        return result;
    }
    xcb_connection_t* c = m_connection.get();
    const uint32_t targetAtom = atom(target);
    // A fresh property each time: a late answer to an abandoned transfer cannot pass for this one.
    const uint32_t property = m_properties[m_nextProperty++ % 4];
    {
        std::lock_guard lock(m_mutex);
        // Drops leftovers of earlier transfers. This has to precede the request, or it could
        // discard the answer.
        m_events.clear();
    }
    xcb_delete_property(c, m_window, property);
    xcb_convert_selection(c, m_window, m_clipboard, targetAtom, property, XCB_CURRENT_TIME);
    xcb_flush(c);

    Event notify;
    const Wait wait = waitFor(
        [&](const Event& e) { return e.type == XCB_SELECTION_NOTIFY && e.window == m_window && e.target == targetAtom; },
        deadline, expectedCount, &notify);
    switch (wait) {
    case Wait::matched:
        break;
    case Wait::timedOut:
        result.status = Status::timedOut;
        return result;
    case Wait::ownerChanged:
        result.status = Status::ownerChanged;
        return result;
    case Wait::disconnected:
        result.status = Status::disconnected;
        return result;
    }
    // The property is None when the owner declines, and the server sends the same answer itself
    // when there is no owner. The default status, refused, covers both.
    if (notify.atom == XCB_ATOM_NONE)
        return result; // refused
    return readProperty(notify.atom, deadline, maxBytes, expectedCount);
}

X11ClipboardConnection::Transfer X11ClipboardConnection::readProperty(uint32_t property, Clock::time_point deadline,
                                                                      qint64 maxBytes, qint64 expectedCount)
{
    xcb_connection_t* c = m_connection.get();
    Transfer result;
    // Ask for one byte more than allowed, so that "too large" is told without fetching the rest.
    const uint32_t longs = static_cast<uint32_t>(std::min<qint64>(maxBytes / 4 + 1, UINT32_MAX / 4));
    auto first = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
    if (!first) {
        result.status = Status::disconnected;
        return result;
    }
    if (first->type == XCB_ATOM_NONE)
        return result; // the owner named a property it never set
    const auto valueBytes = [](xcb_get_property_reply_t* r) {
        return static_cast<qint64>(xcb_get_property_value_length(r));
    };

    // An INCR announcement is a single 32-bit value, so even the smallest read of one long takes
    // it whole and thereby deletes it.
    if (first->type != m_incr) {
        // Lengths are requested in units of four bytes. With maxBytes 10 the read covers 10 / 4 +
        // 1 = 3 longs, or 12 bytes: an 11-byte value arrives whole and fails the length test,
        // while a 13-byte one leaves bytes_after at 1.
        if (first->bytes_after > 0 || valueBytes(first.get()) > maxBytes) {
            // The server deletes a property on reading only when nothing is left over, so a value
            // that was cut short is removed here.
            xcb_delete_property(c, m_window, property);
            xcb_flush(c);
            result.status = Status::tooLarge;
            return result;
        }
        result.status = Status::ok;
        result.data = QByteArray(static_cast<const char*>(xcb_get_property_value(first.get())),
                                 static_cast<qsizetype>(valueBytes(first.get())));
        result.type = atomNames({first->type}).value(0);
        return result;
    }

    // INCR: deleting the property (done by the read above) asks for the first chunk; each chunk comes as a
    // new value of the property, and an empty one ends the transfer.
    QByteArray data;
    uint32_t dataType = XCB_ATOM_NONE;
    while (true) {
        Event event;
        // The event for the INCR announcement itself came before the selection notify, and the
        // wait in convert() discarded it. The first match here is therefore the first chunk.
        // Deletions raise events as well, which the state test filters out.
        const Wait wait = waitFor(
            [&](const Event& e) {
                return e.type == XCB_PROPERTY_NOTIFY && e.window == m_window && e.atom == property
                    && e.state == XCB_PROPERTY_NEW_VALUE;
            },
            deadline, expectedCount, &event);
        if (wait != Wait::matched) {
            result.status = wait == Wait::timedOut       ? Status::timedOut
                : wait == Wait::ownerChanged             ? Status::ownerChanged
                                                         : Status::disconnected;
            return result;
        }
        // The limit applies to the sum of the chunks. With maxBytes 100 and 96 bytes gathered,
        // room is 4 and the read covers 2 longs; a 5-byte chunk is then too large. At room 0 one
        // long is still requested, so the closing empty chunk can be told from excess data.
        const qint64 room = maxBytes - data.size();
        const uint32_t chunkLongs = static_cast<uint32_t>(std::min<qint64>(room / 4 + 1, UINT32_MAX / 4));
        auto chunk = reply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, chunkLongs), nullptr));
        if (!chunk) {
            result.status = Status::disconnected;
            return result;
        }
        const qint64 length = valueBytes(chunk.get());
        if (length == 0 && chunk->bytes_after == 0) {
            result.status = Status::ok;
            result.data = std::move(data);
            result.type = atomNames({dataType}).value(0);
            return result;
        }
        if (chunk->bytes_after > 0 || length > room) {
            // Abandoned mid-transfer: the rest is never asked for, so it is never buffered.
            result.status = Status::tooLarge;
            return result;
        }
        // The closing empty chunk returns above, so its type does not replace that of the data.
        dataType = chunk->type;
        data.append(static_cast<const char*>(xcb_get_property_value(chunk.get())), static_cast<qsizetype>(length));
    }
}

// Sends the request without waiting for its effect. The change comes back as an XFixes event, so
// the count moves later, on the dispatcher thread.
void X11ClipboardConnection::releaseSelection()
{
    if (!m_connection)
        return;
    // CurrentTime is never older than the last change, so the server always honours it.
    xcb_set_selection_owner(m_connection.get(), XCB_NONE, m_clipboard, XCB_CURRENT_TIME);
    xcb_flush(m_connection.get());
}

uint32_t X11ClipboardConnection::atom(const QByteArray& name)
{
    {
        std::lock_guard lock(m_atomMutex);
        const auto found = m_atoms.constFind(name);
        if (found != m_atoms.constEnd())
            return *found;
    }
    // The round trip runs without the lock. Two threads may ask for the same name at once, but the
    // server gives both the same atom, so the second insert changes nothing.
    const uint32_t value = m_connection ? internAtom(m_connection.get(), name) : uint32_t(XCB_ATOM_NONE);
    std::lock_guard lock(m_atomMutex);
    m_atoms.insert(name, value);
    m_atomNames.insert(value, name);
    return value;
}

QList<QByteArray> X11ClipboardConnection::atomNames(const QList<uint32_t>& atoms)
{
    // Starts with one empty name per atom, so results keep the positions of the input and a failed
    // lookup simply stays empty.
    QList<QByteArray> names(atoms.size());
    QList<std::pair<qsizetype, xcb_get_atom_name_cookie_t>> pending;
    {
        std::lock_guard lock(m_atomMutex);
        for (qsizetype i = 0; i < atoms.size(); ++i) {
            const auto found = m_atomNames.constFind(atoms[i]);
            if (found != m_atomNames.constEnd())
                names[i] = *found;
            else if (m_connection && atoms[i] != XCB_ATOM_NONE)
                pending.append({i, xcb_get_atom_name(m_connection.get(), atoms[i])});
        }
    }
    // All requests go out before the first answer is awaited: hundreds of names cost one round trip.
    for (const auto& [index, cookie] : pending) {
        auto answer = reply(xcb_get_atom_name_reply(m_connection.get(), cookie, nullptr));
        // A failed lookup is not cached, so a later call asks the server again.
        if (!answer)
            continue;
        // The name in the reply has no terminating zero, so its length is passed along.
        names[index] = QByteArray(xcb_get_atom_name_name(answer.get()), xcb_get_atom_name_name_length(answer.get()));
        std::lock_guard lock(m_atomMutex);
        m_atomNames.insert(atoms[index], names[index]);
        m_atoms.insert(names[index], atoms[index]);
    }
    return names;
}

} // namespace Platform
