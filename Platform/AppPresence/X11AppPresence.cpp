/*
 * Moves activation between our windows and other applications' by speaking to the X server over an
 * xcb connection separate from Qt's. Before we come to the front, the foreign active window is
 * noted in m_previous, and hide later hands activation back to it. Requests go to the window
 * manager as messages stamped with a server time fetched through a small window of our own.
 * Without a connection the queries answer 0 or false and no request is sent.
 */
#include "Platform/AppPresence/X11AppPresence.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace Platform {

namespace {
// xcb returns replies and events in malloc'd memory, so they are released with free, not delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* value)
{
    return Reply<T>(value, &std::free);
}

constexpr std::chrono::milliseconds serverTimeLimit{200};
} // namespace

X11AppPresence::X11AppPresence()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, and that object must still be
    // disconnected. A null m_connection is what the other methods test for afterwards.
    if (xcb_connection_has_error(m_connection) != 0) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Steps to the screen that the display name selects; its root window carries the window
    // manager's properties.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
}

X11AppPresence::~X11AppPresence()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t X11AppPresence::atom(const char* name) const
{
    // The 0 asks the server to create the atom if it doesn't exist yet. This waits for a round
    // trip and needs a live connection.
    auto answer = reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

uint32_t X11AppPresence::activeWindow() const
{
    if (!m_connection)
        return 0;
    auto answer = reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    // One 32-bit item was asked for, so fewer than 4 bytes means the property is missing or empty.
    if (!answer || xcb_get_property_value_length(answer.get()) < 4)
        return 0;
    return *static_cast<uint32_t*>(xcb_get_property_value(answer.get()));
}

bool X11AppPresence::isOurs(uint32_t window) const
{
    if (window == 0 || !m_connection)
        return false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // internalWinId, unlike winId, doesn't create a native window for a widget that has none.
        if (widget->testAttribute(Qt::WA_WState_Created) && widget->internalWinId() == window)
            return true;
    }
    // Windows that aren't top-level widgets of ours are still recognised by the process id they
    // announce.
    auto answer = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (!answer || xcb_get_property_value_length(answer.get()) < 4)
        return false;
    return *static_cast<uint32_t*>(xcb_get_property_value(answer.get())) == static_cast<uint32_t>(::getpid());
}

bool X11AppPresence::isViewable(uint32_t window) const
{
    auto answer = reply(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    // A window destroyed since it was remembered yields no reply, and an unmapped one isn't
    // viewable; both give false.
    return answer && answer->map_state == XCB_MAP_STATE_VIEWABLE;
}

void X11AppPresence::rememberPrevious()
{
    const uint32_t active = activeWindow();
    // When one of our windows or none is active, the earlier value stays, so repeated activation
    // doesn't lose the window to return to.
    if (active != 0 && !isOurs(active))
        m_previous = active;
}

void X11AppPresence::setActivationPolicy(ActivationPolicy policy)
{
    // Only the change to regular records the window; setting regular again leaves m_previous
    // alone.
    if (policy == ActivationPolicy::regular && m_policy != ActivationPolicy::regular)
        rememberPrevious();
    m_policy = policy;
}

uint32_t X11AppPresence::ourFrontWindow() const
{
    if (QWidget* active = QApplication::activeWindow())
        return static_cast<uint32_t>(active->winId());
    uint32_t candidate = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (!widget->isVisible() || type == Qt::Tool || type == Qt::ToolTip || type == Qt::Popup
            || type == Qt::SplashScreen)
            continue;
        // No break here: with several suitable windows the last in Qt's list wins, and with none
        // the result is 0.
        candidate = static_cast<uint32_t>(widget->winId());
    }
    return candidate;
}

uint32_t X11AppPresence::serverTime()
{
    // The server stamps every property change: touching a property of a window of our own yields the
    // current server time, which window managers want on activation requests.
    if (!m_connection)
        return XCB_CURRENT_TIME;
    if (m_clock == 0) {
        m_clock = xcb_generate_id(m_connection);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // A 1x1 input-only window that is never mapped, so nothing shows. The event mask is needed
        // for the server to report its property changes to us.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_clock, m_root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    const xcb_atom_t property = atom("_PELLORIN_TIMESTAMP");
    // Appending zero items leaves the value as it is but still produces a PropertyNotify event,
    // which carries the time.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_clock, property, XCB_ATOM_INTEGER, 32, 0, nullptr);
    // Polling doesn't send queued requests, so without this flush the loop could wait for an event
    // the server was never asked for.
    xcb_flush(m_connection);
    const QDeadlineTimer deadline(serverTimeLimit);
    while (!deadline.hasExpired()) {
        auto event = reply(xcb_poll_for_event(m_connection));
        if (!event) {
            if (xcb_connection_has_error(m_connection) != 0)
                break;
            usleep(1000);
            continue;
        }
        // The top bit marks events sent by a client; masking it leaves the type, so 0x9c becomes
        // 0x1c, which is PropertyNotify.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            if (notify->window == m_clock && notify->atom == property)
                return notify->time;
        }
    }
    // After the time limit or a lost connection, the caller gets the protocol's "current time"
    // value instead of a stamp.
    return XCB_CURRENT_TIME;
}

void X11AppPresence::requestActivation(uint32_t window, Source source)
{
    if (!m_connection || window == 0)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = source;
    message.data.data32[1] = serverTime();
    message.data.data32[2] = activeWindow();
    // Sent to the root window with these two masks, as the window manager listens there for such
    // requests.
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection);
}

void X11AppPresence::activate()
{
    rememberPrevious();
    const uint32_t window = ourFrontWindow();
    // An id of 0 finds no widget, and requestActivation ignores it too, so this does nothing
    // without a front window.
    if (QWidget* widget = QWidget::find(window))
        widget->activateWindow();
    requestActivation(window, application);
}

bool X11AppPresence::isActive() const
{
    return isOurs(activeWindow());
}

void X11AppPresence::hide()
{
    // A nonzero m_previous comes from activeWindow, which needs a connection, so isViewable can
    // use it unchecked. Window managers tend to obey a pager's request where they may hold back an
    // application's.
    if (m_previous != 0 && isViewable(m_previous))
        requestActivation(m_previous, pager);
    // Cleared even when nothing was activated, so a second hide doesn't bring back an outdated
    // window.
    m_previous = 0;
}

bool X11AppPresence::forceActivate()
{
    if (!m_connection)
        return false;
    requestActivation(ourFrontWindow(), pager);
    return true;
}

void X11AppPresence::makeKeyAndOrderFront(QWidget* window)
{
    if (!window)
        return;
    // Showing comes first because activateWindow has no effect on a window that isn't visible.
    window->show();
    window->raise();
    window->activateWindow();
}

void X11AppPresence::terminate()
{
    QCoreApplication::quit();
}

} // namespace Platform
