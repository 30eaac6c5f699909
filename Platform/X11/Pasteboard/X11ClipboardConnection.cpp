#include "Platform/X11/Pasteboard/X11ClipboardConnection.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Platform {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* raw)
{
    return Reply<T>(raw, &std::free);
}

uint32_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    auto answer = reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr));
    return answer ? answer->atom : uint32_t(XCB_ATOM_NONE);
}

} // namespace

X11ClipboardConnection::X11ClipboardConnection(const QString& displayName,
                                               std::function<void(const OwnerChange&)> onOwnerChange,
                                               std::function<void(const Request&)> onAnswer,
                                               std::function<void()> onActiveWindowChange)
    : m_onOwnerChange(std::move(onOwnerChange))
    , m_onAnswer(std::move(onAnswer))
    , m_onActiveWindowChange(std::move(onActiveWindowChange))
{
    XcbConnection connection = connectToDisplay(displayName);
    if (!connection || !hasExtension(connection.get(), &xcb_xfixes_id))
        return;
    xcb_connection_t* c = connection.get();
    auto version = reply(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
    if (!version)
        return;
    m_xfixesEventBase = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    m_clipboard = internAtom(c, "CLIPBOARD");
    m_incr = internAtom(c, "INCR");
    m_wakeAtom = internAtom(c, "_PELLORIN_CLIPBOARD_WAKE");
    m_settleAtom = internAtom(c, "_PELLORIN_CLIPBOARD_SETTLE");
    m_activeWindowAtom = internAtom(c, "_NET_ACTIVE_WINDOW");
    m_root = screen->root;
    // Added to whatever else this client selects on the root: other X clients keep their own masks.
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &rootMask);
    // Enough properties for the targets of several reads in flight at once.
    for (unsigned i = 0; i < 64; ++i)
        m_properties.append(internAtom(c, "_PELLORIN_SELECTION_" + QByteArray::number(i)));
    xcb_xfixes_select_selection_input(c, m_window, m_clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // A round trip, so the selection input is in effect before anyone relies on the count.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c))
        return;
    m_connection = std::move(connection);
    watchActiveWindow();
    m_dispatcher = std::thread([this] { dispatch(); });
}

X11ClipboardConnection::~X11ClipboardConnection()
{
    if (!m_connection)
        return;
    m_stopping = true;
    xcb_client_message_event_t wake;
    std::memset(&wake, 0, sizeof wake);
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = m_window;
    wake.type = m_wakeAtom;
    xcb_send_event(m_connection.get(), 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&wake));
    xcb_flush(m_connection.get());
    m_dispatcher.join();
    xcb_destroy_window(m_connection.get(), m_window);
    xcb_flush(m_connection.get());
}

bool X11ClipboardConnection::answers(const Event& event, const Request& request)
{
    // A refusal names no property, so only its time tells it from the late refusal of an earlier request
    // for the same target (an owner that took the selection again refuses what was asked of its last copy).
    return event.type == XCB_SELECTION_NOTIFY && event.target == request.target &&
           (event.atom == request.property || event.atom == XCB_ATOM_NONE) &&
           (request.time == XCB_CURRENT_TIME || event.time == XCB_CURRENT_TIME || event.time == request.time);
}

bool X11ClipboardConnection::isAwaited(const Event& event) const
{
    for (const Request& request : m_inFlight) {
        if (answers(event, request))
            return true;
        if (event.type == XCB_PROPERTY_NOTIFY && event.atom == request.property &&
            event.state == XCB_PROPERTY_NEW_VALUE)
            return true;
    }
    return false;
}

void X11ClipboardConnection::dispatch()
{
    xcb_connection_t* c = m_connection.get();
    while (true) {
        xcb_generic_event_t* raw = xcb_wait_for_event(c);
        if (!raw) {
            std::lock_guard lock(m_mutex);
            m_broken = true;
            m_condition.notify_all();
            return;
        }
        auto event = reply(raw);
        const uint8_t type = event->response_type & 0x7f;
        if (type == m_xfixesEventBase + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event.get());
            OwnerChange change;
            {
                std::lock_guard lock(m_mutex);
                change.changeCount = ++m_changeCount;
                m_changes.push_back({event->full_sequence, change.changeCount, Clock::now()});
                if (m_changes.size() > 64)
                    m_changes.pop_front();
                m_frontAt.push_back({change.changeCount, m_activeWindowChanges.load(), notify->owner});
                if (m_frontAt.size() > maxFrontAt)
                    m_frontAt.pop_front();
            }
            m_condition.notify_all();
            change.owner = notify->owner;
            change.timestamp = notify->selection_timestamp;
            if (m_onOwnerChange)
                m_onOwnerChange(change);
        } else if (type == XCB_SELECTION_NOTIFY || type == XCB_PROPERTY_NOTIFY) {
            Event queued;
            queued.type = type;
            if (type == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
                queued.window = notify->requestor;
                queued.atom = notify->property;
                queued.target = notify->target;
                queued.time = notify->time;
            } else {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
                queued.window = notify->window;
                queued.atom = notify->atom;
                queued.state = notify->state;
                const bool activeWindowChanged = notify->window == m_root &&
                                                 notify->atom == m_activeWindowAtom &&
                                                 m_activeWindowAtom != XCB_ATOM_NONE;
                // A program that names its window only once it is shown changes what is in front as
                // much as a switch of windows does.
                const bool activeClassChanged = notify->window == m_watchedWindow && m_watchedWindow != 0 &&
                                                notify->atom == XCB_ATOM_WM_CLASS;
                if (activeWindowChanged)
                    watchActiveWindow();
                if (activeWindowChanged || activeClassChanged) {
                    ++m_activeWindowChanges;
                    if (m_onActiveWindowChange)
                        m_onActiveWindowChange();
                }
                if (notify->window == m_root || notify->window == m_watchedWindow)
                    continue;
            }
            // Late answers to abandoned transfers and our own deletions are of no one's concern.
            std::optional<Request> answered;
            {
                std::lock_guard lock(m_mutex);
                if (queued.window != m_window || !isAwaited(queued))
                    continue;
                m_events.push_back(queued);
                if (type == XCB_SELECTION_NOTIFY) {
                    const auto request = std::find_if(m_inFlight.cbegin(), m_inFlight.cend(),
                                                      [&](const Request& r) { return answers(queued, r); });
                    if (request != m_inFlight.cend())
                        answered = *request;
                }
            }
            m_condition.notify_all();
            if (answered && m_onAnswer)
                m_onAnswer(*answered);
        } else if (type == XCB_CLIENT_MESSAGE) {
            if (m_stopping)
                return;
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
            if (message->type == m_settleAtom && message->format == 32) {
                {
                    std::lock_guard lock(m_mutex);
                    m_settleSeen = std::max(m_settleSeen, message->data.data32[0]);
                }
                m_condition.notify_all();
            }
        }
    }
}

void X11ClipboardConnection::watchActiveWindow()
{
    xcb_connection_t* c = m_connection.get();
    auto active = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    uint32_t window = 0;
    if (active && active->format == 32 && xcb_get_property_value_length(active.get()) >= 4)
        window = *static_cast<const uint32_t*>(xcb_get_property_value(active.get()));
    if (window == m_watchedWindow || window == m_root || window == m_window)
        return;
    // Selected on a window of another client: this client's own mask there, which no one else sees. A
    // window already gone answers with an error event, which the dispatcher passes by.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (window != 0)
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    if (m_watchedWindow != 0) {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(c, m_watchedWindow, XCB_CW_EVENT_MASK, &none);
    }
    // In effect before the switch is counted: whoever judges the new window after the count moved either
    // sees its renaming or hears of it.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    m_watchedWindow = window;
}

std::optional<qint64> X11ClipboardConnection::activeWindowChangeCountAt(qint64 changeCount) const
{
    std::lock_guard lock(m_mutex);
    // Counted in order: the entries are sorted by change count.
    const auto at =
        std::lower_bound(m_frontAt.begin(), m_frontAt.end(), changeCount,
                         [](const FrontAt& entry, qint64 count) { return entry.changeCount < count; });
    if (at == m_frontAt.end() || at->changeCount != changeCount)
        return std::nullopt;
    return at->frontCount;
}

uint32_t X11ClipboardConnection::ownerAt(qint64 changeCount) const
{
    return knownOwnerAt(changeCount).value_or(0);
}

std::optional<uint32_t> X11ClipboardConnection::knownOwnerAt(qint64 changeCount) const
{
    std::lock_guard lock(m_mutex);
    const auto at =
        std::lower_bound(m_frontAt.begin(), m_frontAt.end(), changeCount,
                         [](const FrontAt& entry, qint64 count) { return entry.changeCount < count; });
    if (at == m_frontAt.end() || at->changeCount != changeCount)
        return std::nullopt;
    return at->owner;
}

std::optional<qint64>
X11ClipboardConnection::settledActiveWindowChangeCount(std::chrono::milliseconds timeout)
{
    if (!m_connection)
        return std::nullopt;
    // A message to ourselves comes back after every event the server had sent before it.
    const uint32_t token = ++m_settleSent;
    xcb_client_message_event_t settle;
    std::memset(&settle, 0, sizeof settle);
    settle.response_type = XCB_CLIENT_MESSAGE;
    settle.format = 32;
    settle.window = m_window;
    settle.type = m_settleAtom;
    settle.data.data32[0] = token;
    xcb_send_event(m_connection.get(), 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&settle));
    xcb_flush(m_connection.get());
    std::unique_lock lock(m_mutex);
    const bool settled =
        m_condition.wait_for(lock, timeout, [&] { return m_settleSeen >= token || m_broken; });
    if (!settled || m_broken)
        return std::nullopt;
    return m_activeWindowChanges.load();
}

bool X11ClipboardConnection::waitForChange(qint64 from, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_condition.wait_for(lock, timeout, [&] { return m_changeCount.load() != from || m_broken; }) &&
           m_changeCount.load() != from;
}

bool X11ClipboardConnection::wentToLaterOwner(const Request& request, qint64 expectedCount) const
{
    if (m_changeCount.load() == expectedCount)
        return false;
    // The first change after the expected one tells where the request went: the server had handled it
    // before that change when the change carries its sequence number or a later one.
    const auto next = std::find_if(m_changes.begin(), m_changes.end(), [&](const Change& change) {
        return change.countAfter == expectedCount + 1;
    });
    return next == m_changes.end() || static_cast<int32_t>(next->sequence - request.sequence) < 0;
}

X11ClipboardConnection::Wait X11ClipboardConnection::waitFor(const std::function<bool(const Event&)>& matches,
                                                             const Request& request, Patience patience,
                                                             qint64 expectedCount, Event* out)
{
    // Silence is counted from the start of each wait: a piece of an INCR transfer that came starts it anew.
    const Clock::time_point deadline = Clock::now() + patience.silence;
    std::unique_lock lock(m_mutex);
    while (true) {
        for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            if (matches(*it)) {
                *out = *it;
                // The owner set the property before it sent the notification; those earlier changes of the
                // property are no chunks of an INCR transfer.
                const bool notification = it->type == XCB_SELECTION_NOTIFY;
                it = m_events.erase(it);
                if (notification)
                    m_events.erase(std::remove_if(m_events.begin(), it,
                                                  [&](const Event& e) {
                                                      return e.type == XCB_PROPERTY_NOTIFY &&
                                                             e.atom == request.property;
                                                  }),
                                   it);
                return Wait::matched;
            }
        }
        if (m_broken)
            return Wait::disconnected;
        if (m_interrupted)
            return Wait::timedOut;
        Clock::time_point until = deadline;
        if (m_changeCount.load() != expectedCount) {
            if (wentToLaterOwner(request, expectedCount))
                return Wait::ownerChanged;
            // The owner had the request before it handed the selection on: what it still sends is taken,
            // for a grace counted from the next owner's arrival, so a newer copy is not held up for long.
            const auto next = std::find_if(m_changes.begin(), m_changes.end(), [&](const Change& change) {
                return change.countAfter == expectedCount + 1;
            });
            until = std::min(deadline, next->at + patience.grace);
            if (Clock::now() >= until)
                return Wait::ownerChanged;
        }
        if (m_condition.wait_until(lock, until) == std::cv_status::timeout) {
            const bool pending = std::any_of(m_events.begin(), m_events.end(), matches);
            if (!pending)
                return until < deadline ? Wait::ownerChanged : Wait::timedOut;
        }
    }
}

void X11ClipboardConnection::interrupt()
{
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
    }
    m_condition.notify_all();
}

QList<X11ClipboardConnection::Request> X11ClipboardConnection::request(const QList<QByteArray>& targets,
                                                                       uint32_t time)
{
    QList<Request> requests;
    if (!m_connection)
        return requests;
    xcb_connection_t* c = m_connection.get();
    for (const QByteArray& target : targets) {
        Request request;
        request.target = atom(target);
        request.time = time;
        // A fresh property each time: a late answer to an abandoned transfer cannot pass for this one.
        request.property = m_properties[static_cast<qsizetype>(m_nextProperty++ % m_properties.size())];
        {
            std::lock_guard lock(m_mutex);
            m_inFlight.append(request);
        }
        xcb_delete_property(c, m_window, request.property);
        request.sequence =
            xcb_convert_selection(c, m_window, m_clipboard, request.target, request.property, time).sequence;
        {
            std::lock_guard lock(m_mutex);
            const qsizetype index =
                m_inFlight.lastIndexOf(Request{request.target, request.property, request.time, 0});
            if (index >= 0)
                m_inFlight[index].sequence = request.sequence;
        }
        requests.append(request);
    }
    xcb_flush(c);
    return requests;
}

void X11ClipboardConnection::forget(const Request& request)
{
    std::lock_guard lock(m_mutex);
    m_inFlight.removeOne(request);
    std::erase_if(m_events, [&](const Event& event) { return !isAwaited(event); });
}

void X11ClipboardConnection::abandon(const Request& request)
{
    forget(request);
}

X11ClipboardConnection::Transfer X11ClipboardConnection::convert(const QByteArray& target, Patience patience,
                                                                 qint64 maxBytes, qint64 expectedCount,
                                                                 uint32_t time)
{
    Transfer result;
    if (!m_connection) {
        result.status = Status::disconnected;
        return result;
    }
    if (m_changeCount.load() != expectedCount) {
        result.status = Status::ownerChanged;
        return result;
    }
    return collect(request({target}, time).first(), patience, maxBytes, expectedCount);
}

X11ClipboardConnection::Transfer X11ClipboardConnection::collect(const Request& request, Patience patience,
                                                                 qint64 maxBytes, qint64 expectedCount)
{
    Transfer result;
    if (!m_connection) {
        result.status = Status::disconnected;
        return result;
    }
    Event notify;
    const Wait wait = waitFor([&](const Event& e) { return answers(e, request); }, request, patience,
                              expectedCount, &notify);
    switch (wait) {
    case Wait::matched:
        break;
    case Wait::timedOut:
        result.status = Status::timedOut;
        break;
    case Wait::ownerChanged:
        result.status = Status::ownerChanged;
        break;
    case Wait::disconnected:
        result.status = Status::disconnected;
        break;
    }
    bool laterOwner = false;
    if (wait == Wait::matched) {
        // An answer already waiting is no proof by itself: the owner that gave it may be a later one.
        std::lock_guard lock(m_mutex);
        laterOwner = wentToLaterOwner(request, expectedCount);
    }
    if (laterOwner)
        result.status = Status::ownerChanged;
    else if (wait == Wait::matched && notify.atom != XCB_ATOM_NONE)
        result = readProperty(request, notify.atom, patience, maxBytes, expectedCount);
    forget(request);
    return result;
}

std::optional<X11ClipboardConnection::Transfer>
X11ClipboardConnection::takeAnswer(const Request& request, qint64 maxBytes, qint64 expectedCount)
{
    if (!m_connection)
        return Transfer{Status::disconnected, {}, {}};
    Event notify;
    bool laterOwner = false;
    {
        std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_events.cbegin(), m_events.cend(),
                                        [&](const Event& e) { return answers(e, request); });
        if (found == m_events.cend())
            return std::nullopt;
        notify = *found;
        laterOwner = wentToLaterOwner(request, expectedCount);
    }
    Transfer result;
    if (laterOwner) {
        result.status = Status::ownerChanged;
    } else if (notify.atom != XCB_ATOM_NONE) {
        // Looked at without deleting it: a deletion would start an INCR transfer, which only collect() can
        // follow, since its pieces arrive as events.
        xcb_connection_t* c = m_connection.get();
        const uint32_t longs = static_cast<uint32_t>(std::min<qint64>(maxBytes / 4 + 1, UINT32_MAX / 4));
        auto value = reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, m_window, notify.atom, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
        if (!value) {
            result.status = Status::disconnected;
        } else if (value->type == m_incr) {
            return std::nullopt;
        } else if (value->type != XCB_ATOM_NONE) {
            const qint64 length = static_cast<qint64>(xcb_get_property_value_length(value.get()));
            if (value->bytes_after > 0 || length > maxBytes) {
                result.status = Status::tooLarge;
            } else {
                result.status = Status::ok;
                result.data = QByteArray(static_cast<const char*>(xcb_get_property_value(value.get())),
                                         static_cast<qsizetype>(length));
                result.type = atomNames({value->type}).value(0);
            }
        }
        xcb_delete_property(c, m_window, notify.atom);
        xcb_flush(c);
    }
    forget(request);
    return result;
}

X11ClipboardConnection::Transfer X11ClipboardConnection::readProperty(const Request& request,
                                                                      uint32_t property, Patience patience,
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

    if (first->type != m_incr) {
        if (first->bytes_after > 0 || valueBytes(first.get()) > maxBytes) {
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
    // new value of the property, and an empty one ends the transfer. Past maxBytes the chunks are still
    // taken, to end the transfer for the owner, but dropped; past maxDrainBytes more it is left to the owner.
    QByteArray data;
    uint32_t dataType = XCB_ATOM_NONE;
    bool draining = false;
    qint64 drained = 0;
    while (true) {
        Event event;
        const Wait wait = waitFor(
            [&](const Event& e) {
                return e.type == XCB_PROPERTY_NOTIFY && e.atom == property &&
                       e.state == XCB_PROPERTY_NEW_VALUE;
            },
            request, patience, expectedCount, &event);
        if (wait != Wait::matched) {
            result.status = draining                     ? Status::tooLarge
                            : wait == Wait::timedOut     ? Status::timedOut
                            : wait == Wait::ownerChanged ? Status::ownerChanged
                                                         : Status::disconnected;
            return result;
        }
        const qint64 room = draining ? maxChunkBytes : maxBytes - data.size();
        const uint32_t chunkLongs = static_cast<uint32_t>(std::min<qint64>(room / 4 + 1, UINT32_MAX / 4));
        auto chunk = reply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, chunkLongs),
            nullptr));
        if (!chunk) {
            result.status = Status::disconnected;
            return result;
        }
        const qint64 length = valueBytes(chunk.get());
        if (length == 0 && chunk->bytes_after == 0) {
            if (draining) {
                result.status = Status::tooLarge;
                return result;
            }
            result.status = Status::ok;
            result.data = std::move(data);
            result.type = atomNames({dataType}).value(0);
            return result;
        }
        if (!draining && (chunk->bytes_after > 0 || length > room)) {
            draining = true;
            data = QByteArray();
            if (chunk->bytes_after > 0) {
                // Not read whole, so not deleted: taken once more whole, which deletes it.
                chunk = reply(
                    xcb_get_property_reply(c,
                                           xcb_get_property(c, 1, m_window, property,
                                                            XCB_GET_PROPERTY_TYPE_ANY, 0, maxChunkBytes / 4),
                                           nullptr));
                if (!chunk) {
                    result.status = Status::disconnected;
                    return result;
                }
            }
        }
        if (draining) {
            drained += valueBytes(chunk.get());
            // A chunk bigger than any server passes, or an owner that goes on and on: left unfinished.
            if (chunk->bytes_after > 0 || drained > maxDrainBytes) {
                result.status = Status::tooLarge;
                return result;
            }
            continue;
        }
        dataType = chunk->type;
        data.append(static_cast<const char*>(xcb_get_property_value(chunk.get())),
                    static_cast<qsizetype>(length));
    }
}

void X11ClipboardConnection::releaseSelection()
{
    if (!m_connection)
        return;
    // CurrentTime is never older than the last change, so the server always honours it.
    xcb_set_selection_owner(m_connection.get(), XCB_NONE, m_clipboard, XCB_CURRENT_TIME);
    xcb_flush(m_connection.get());
}

QList<uint32_t> X11ClipboardConnection::atomList(const QByteArray& data)
{
    QList<uint32_t> atoms(data.size() / 4);
    // An owner may answer with fewer than four bytes: an empty list has no storage to copy into.
    if (!atoms.isEmpty())
        std::memcpy(atoms.data(), data.constData(), static_cast<size_t>(atoms.size()) * 4);
    return atoms;
}

uint32_t X11ClipboardConnection::atom(const QByteArray& name)
{
    {
        std::lock_guard lock(m_atomMutex);
        const auto found = m_atoms.constFind(name);
        if (found != m_atoms.constEnd())
            return *found;
    }
    const uint32_t value = m_connection ? internAtom(m_connection.get(), name) : uint32_t(XCB_ATOM_NONE);
    std::lock_guard lock(m_atomMutex);
    m_atoms.insert(name, value);
    m_atomNames.insert(value, name);
    return value;
}

QList<QByteArray> X11ClipboardConnection::atomNames(const QList<uint32_t>& atoms)
{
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
        if (!answer)
            continue;
        names[index] =
            QByteArray(xcb_get_atom_name_name(answer.get()), xcb_get_atom_name_name_length(answer.get()));
        std::lock_guard lock(m_atomMutex);
        m_atomNames.insert(atoms[index], names[index]);
        m_atoms.insert(names[index], atoms[index]);
    }
    return names;
}

} // namespace Platform
