/*
 * Brings the program's windows forward by asking the window manager, and hands the focus back to
 * the window that was in front before. The state that ties this together is m_previous:
 * rememberPrevious() sets it, hide() uses and clears it. It has to be taken before an activation
 * is requested, because afterwards the active window is ours. The questions put to the X server
 * wait for their answers on the calling thread.
 */
#include "Platform/X11/AppPresence/X11AppPresence.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <unistd.h>

namespace Platform {

namespace {
// The longest that serverTime() holds up its caller before it gives up on the server's echo.
constexpr std::chrono::milliseconds serverTimeLimit{200};
} // namespace

// The lambda captures this, so it hangs on m_context, which is declared last and so destroyed
// first, while the other members still exist. Without a QGuiApplication at this point, activations
// are not followed.
X11AppPresence::X11AppPresence()
{
    // A window of ours may come forward by a click or the window manager's own switching, not only through
    // activate(): the window to step back to is taken each time.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(application, &QGuiApplication::applicationStateChanged, &m_context,
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive)
                                 rememberPrevious();
                         });
}

// The clock window goes with the connection.
X11AppPresence::~X11AppPresence() = default;

// An unreadable property and no active window both come out as 0.
uint32_t X11AppPresence::activeWindow() const
{
    return m_x11.value(m_x11.root(), m_x11.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).value_or(0);
}

bool X11AppPresence::isOurs(uint32_t window) const
{
    if (window == 0 || !m_x11.isConnected())
        return false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // internalWinId() only reads the id, where winId() would create a native window as a side
        // effect.
        if (widget->testAttribute(Qt::WA_WState_Created) && widget->internalWinId() == window)
            return true;
    }
    // Catches windows of this process that are not top-level widgets. An empty optional equals no
    // number, so a window that states no process is not ours.
    return m_x11.value(window, m_x11.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL) ==
           static_cast<uint32_t>(::getpid());
}

// Also tells whether a remembered id still exists: a destroyed window gives no attributes, hence
// false. An unmapped one, such as a minimized window, fails as well.
bool X11AppPresence::isViewable(uint32_t window) const
{
    xcb_connection_t* c = m_x11.get();
    if (!c)
        return false;
    const XcbReply<xcb_get_window_attributes_reply_t> answer(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return answer && answer->map_state == XCB_MAP_STATE_VIEWABLE;
}

// If neither way finds a window, the earlier m_previous stays; hide() tests it again before use.
void X11AppPresence::rememberPrevious()
{
    const uint32_t active = activeWindow();
    if (active != 0 && !isOurs(active)) {
        m_previous = active;
        return;
    }
    // Ours is active already: the one it came in front of is the next in the stacking order.
    if (const uint32_t other = frontOtherWindow())
        m_previous = other;
}

uint32_t X11AppPresence::frontOtherWindow() const
{
    xcb_connection_t* c = m_x11.get();
    if (!c)
        return 0;
    const XcbReply<xcb_get_property_reply_t> answer(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, m_x11.root(), m_x11.atom("_NET_CLIENT_LIST_STACKING"),
                                                XCB_ATOM_WINDOW, 0, 4096),
                               nullptr));
    // A root without this property answers with type 0, so it ends here too.
    if (!answer || answer->type != XCB_ATOM_WINDOW)
        return 0;
    const auto* windows = static_cast<const uint32_t*>(xcb_get_property_value(answer.get()));
    // The length is in bytes and each window id takes four: 40 bytes are 10 windows.
    const int count = xcb_get_property_value_length(answer.get()) / 4;
    const uint32_t dock = m_x11.atom("_NET_WM_WINDOW_TYPE_DOCK");
    const uint32_t desktop = m_x11.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    // The list runs bottom to top.
    for (int i = count - 1; i >= 0; --i) {
        const uint32_t window = windows[i];
        if (isOurs(window) || !isViewable(window))
            continue;
        // Docks usually lie above ordinary windows, so the walk from the top would otherwise stop
        // at a panel.
        const uint32_t type =
            m_x11.value(window, m_x11.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM).value_or(0);
        if (type == dock || type == desktop)
            continue;
        return window;
    }
    return 0;
}

// Only the step into regular takes note of the window in front; setting regular again leaves
// m_previous alone. Nothing is sent to the X server.
void X11AppPresence::setActivationPolicy(ActivationPolicy policy)
{
    if (policy == ActivationPolicy::regular && m_policy != ActivationPolicy::regular)
        rememberPrevious();
    m_policy = policy;
}

// Without an active window, the last suitable one in Qt's list wins, whatever its place on screen.
// 0 means none, which requestActivation() ignores.
uint32_t X11AppPresence::ourFrontWindow() const
{
    if (QWidget* active = QApplication::activeWindow())
        return static_cast<uint32_t>(active->winId());
    uint32_t candidate = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (!widget->isVisible() || type == Qt::Tool || type == Qt::ToolTip || type == Qt::Popup ||
            type == Qt::SplashScreen)
            continue;
        candidate = static_cast<uint32_t>(widget->winId());
    }
    return candidate;
}

uint32_t X11AppPresence::serverTime()
{
    // The server stamps every property change: touching a property of a window of our own yields the
    // current server time, which window managers want on activation requests.
    xcb_connection_t* c = m_x11.get();
    if (!c)
        return XCB_CURRENT_TIME;
    // Made on first use and kept for later calls. It is never mapped, so it never shows, and
    // without the property mask no event would come back.
    if (m_clock == 0) {
        m_clock = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_clock, m_x11.root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    const xcb_atom_t property = m_x11.atom("_PELLORIN_TIMESTAMP");
    // Appending zero elements leaves the property's data as it is but still raises the event with
    // the time stamp.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, m_clock, property, XCB_ATOM_INTEGER, 32, 0, nullptr);
    // Polling does not send buffered requests, so without the flush the wait would run out.
    xcb_flush(c);
    const QDeadlineTimer deadline(serverTimeLimit);
    while (!deadline.hasExpired()) {
        // Events other than the awaited one are taken off the queue here and dropped.
        const XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(c));
        if (!event) {
            if (xcb_connection_has_error(c) != 0)
                break;
            usleep(1000);
            continue;
        }
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            if (notify->window == m_clock && notify->atom == property)
                return notify->time;
        }
    }
    return XCB_CURRENT_TIME;
}

// This is a request: the window manager decides, and no answer is awaited. Source pager marks it
// as the user's direct wish, which window managers tend to grant where they would hold back an
// application's own.
void X11AppPresence::requestActivation(uint32_t window, Source source)
{
    xcb_connection_t* c = m_x11.get();
    if (!c || window == 0)
        return;
    // Zeroed first, so that the data fields not set below go out as 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_x11.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = source;
    message.data.data32[1] = serverTime();
    message.data.data32[2] = activeWindow();
    xcb_send_event(c, 0, m_x11.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

void X11AppPresence::activate()
{
    // Has to come first: once our window is active, the one before it can only be guessed from the
    // stacking order.
    rememberPrevious();
    const uint32_t window = ourFrontWindow();
    if (QWidget* widget = QWidget::find(window))
        widget->activateWindow();
    requestActivation(window, application);
}

bool X11AppPresence::isActive() const
{
    return isOurs(activeWindow());
}

// No window of ours is unmapped here; only the focus moves on.
void X11AppPresence::hide()
{
    uint32_t target = m_previous;
    // If the remembered window is closed or minimized, a substitute is sought only while we are
    // active. When another program is already in front, the target becomes 0 and its focus is left
    // alone.
    if (target == 0 || isOurs(target) || !isViewable(target))
        target = isOurs(activeWindow()) ? frontOtherWindow() : 0;
    if (target != 0)
        requestActivation(target, pager);
    m_previous = 0;
}

// True says only that there is an X server, not that a window existed or came forward.
bool X11AppPresence::forceActivate()
{
    if (!m_x11.isConnected())
        return false;
    requestActivation(ourFrontWindow(), pager);
    return true;
}

void X11AppPresence::makeKeyAndOrderFront(QWidget* window)
{
    if (!window)
        return;
    // Shown first, because a window that is not mapped cannot take the focus.
    window->show();
    window->raise();
    window->activateWindow();
}

void X11AppPresence::terminate()
{
    QCoreApplication::quit();
}

} // namespace Platform
