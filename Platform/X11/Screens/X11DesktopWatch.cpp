/*
 * Watches the desktop for pointer presses and for changes of the active window, and emits a signal
 * for each on the thread this object lives in. start() gathers both connections, the recording and
 * the notifier in one Watch, which becomes m_watch only when all steps have succeeded. Presses
 * arrive in the recording's callback and are queued to deliver(); property changes wake
 * controlReadable() through the socket notifier. start() takes a new generation number, and stop()
 * and broke() advance it again, so calls still queued for an earlier watch are dropped.
 */
#include "Platform/X11/Screens/X11DesktopWatch.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventRecording.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {

// Where a recorded button press keeps its root coordinates.
constexpr size_t rootXOffset = 20;
constexpr size_t rootYOffset = 22;
// Buttons 4 to 7 are the wheel: scrolling elsewhere is no click.
constexpr uint8_t firstWheelButton = 4;
constexpr uint8_t lastWheelButton = 7;

// Absent when the property is missing or does not hold a 32-bit value; on a type mismatch the
// server sends no value bytes, which the length test catches. A stored 0 is returned as a value,
// distinct from absent.
std::optional<uint32_t> activeWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    uint32_t window = 0;
    std::memcpy(&window, xcb_get_property_value(reply.get()), sizeof window);
    return window;
}

} // namespace

// Holds what one run of the watch owns. Members are destroyed in reverse order, so the notifier
// also goes before the control connection whose descriptor it watches.
struct X11DesktopWatch::Watch {
    XcbConnection control;
    XcbConnection data;
    xcb_window_t root = 0;
    xcb_atom_t activeWindowAtom = XCB_ATOM_NONE;
    // The last value seen; controlReadable() compares against it to tell a real change from a
    // rewrite.
    std::optional<uint32_t> activeWindow;
    std::unique_ptr<QSocketNotifier> controlNotifier;
    // Declared after the connections it reads from, so that it ends before they close.
    std::unique_ptr<X11EventRecording> clicks;
};

X11DesktopWatch::X11DesktopWatch(QString displayName, QObject* parent)
    : DesktopWatch(parent)
    , m_displayName(std::move(displayName))
{
}

X11DesktopWatch::~X11DesktopWatch()
{
    stop();
}

bool X11DesktopWatch::isRunning() const
{
    return m_watch != nullptr;
}

bool X11DesktopWatch::start()
{
    if (m_watch)
        return true;
    auto watch = std::make_unique<Watch>();
    int screenNumber = 0;
    watch->control = connectToDisplay(m_displayName, &screenNumber);
    watch->data = connectToDisplay(m_displayName);
    xcb_connection_t* control = watch->control.get();
    watch->clicks = X11EventRecording::create(control, watch->data.get(), XCB_BUTTON_PRESS, XCB_BUTTON_PRESS);
    // A failed step returns with m_watch still empty, so isRunning() stays false and start() can
    // be called again.
    if (!watch->clicks)
        return false;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(control));
    // Steps to the screen the display name selects; rem reaches 0 when there are fewer screens
    // than that.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    watch->root = screens.data->root;
    watch->activeWindowAtom = internAtom(control, "_NET_ACTIVE_WINDOW");
    // Other clients may listen to the root window's properties too: adding our mask to our own
    // connection's event selection leaves theirs alone.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(control, watch->root, XCB_CW_EVENT_MASK, &mask);
    // Read after the event mask is set: a change made in between still produces an event, where
    // the reverse order could miss it.
    watch->activeWindow = activeWindow(control, watch->root, watch->activeWindowAtom);

    const quint64 generation = ++m_generation;
    Watch* w = watch.get();
    const bool running = w->clicks->run(
        [this, generation](const uint8_t* event) {
            // Byte 1 of a button event is the button number. The mask on byte 0 strips the bit
            // that marks events sent by another client. Buttons 1 to 3 and those from 8 up pass
            // the test.
            const uint8_t button = event[1];
            if ((event[0] & 0x7F) != XCB_BUTTON_PRESS ||
                (button >= firstWheelButton && button <= lastWheelButton))
                return;
            int16_t x = 0;
            int16_t y = 0;
            std::memcpy(&x, event + rootXOffset, sizeof x);
            std::memcpy(&y, event + rootYOffset, sizeof y);
            const QPoint position(x, y);
            // The callback runs on the reading thread, so it touches no members and only queues
            // the copied position to this object's thread.
            QMetaObject::invokeMethod(
                this, [this, generation, position] { deliver(generation, position); }, Qt::QueuedConnection);
        },
        [this, generation] {
            QMetaObject::invokeMethod(
                this, [this, generation] { broke(generation); }, Qt::QueuedConnection);
        });
    if (!running)
        return false;
    w->controlNotifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(control), QSocketNotifier::Read);
    connect(w->controlNotifier.get(), &QSocketNotifier::activated, this,
            [this, generation] { controlReadable(generation); });
    xcb_flush(control);
    m_watch = std::move(watch);
    return true;
}

void X11DesktopWatch::controlReadable(quint64 generation)
{
    if (generation != m_generation || !m_watch)
        return;
    Watch& w = *m_watch;
    bool activeChanged = false;
    // One read from the socket can bring in several events, and the notifier does not fire again
    // for those already queued, so the queue is drained. Each event belongs to the caller and must
    // be freed.
    while (xcb_generic_event_t* event = xcb_poll_for_event(w.control.get())) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            activeChanged |= notify->window == w.root && notify->atom == w.activeWindowAtom;
        }
        std::free(event);
    }
    // xcb_poll_for_event returns null both for an empty queue and for a broken connection; this
    // tells them apart.
    if (xcb_connection_has_error(w.control.get()))
        return broke(generation);
    if (!activeChanged)
        return;
    // Window managers rewrite the property without a change as well.
    const auto now = activeWindow(w.control.get(), w.root, w.activeWindowAtom);
    if (now == w.activeWindow)
        return;
    w.activeWindow = now;
    emit activeWindowChanged();
}

void X11DesktopWatch::stop()
{
    if (!m_watch)
        return;
    // Emptying m_watch first makes isRunning() false and a nested stop() a no-op during the
    // teardown. The connections close when w goes out of scope.
    std::unique_ptr<Watch> w = std::move(m_watch);
    ++m_generation; // what the reader queued before this point is no longer delivered
    w->controlNotifier.reset();
    w->clicks->stop();
}

void X11DesktopWatch::deliver(quint64 generation, QPoint position)
{
    if (generation == m_generation && m_watch)
        emit pointerPressed(position);
}

void X11DesktopWatch::broke(quint64 generation)
{
    if (generation != m_generation || !m_watch)
        return;
    // The same teardown as in stop(), but with abandon(), since the recording has ended by itself
    // or the control connection has failed. No signal is emitted here; the end shows in
    // isRunning().
    std::unique_ptr<Watch> w = std::move(m_watch);
    ++m_generation;
    w->controlNotifier.reset();
    w->clicks->abandon();
}

} // namespace Platform
