/*
 * Keeps one client connection to the Wayland display and tracks which application's window is
 * active. The constructor binds the globals with round trips on the calling thread, then starts a
 * thread whose loop dispatches later events. Other threads hand it work through post and run,
 * which queue a task and wake the loop through an eventfd. Two window protocols, wlroots' and
 * KDE's, fill the same window table and meet in toplevelChanged, which publishes the active
 * application under a mutex and calls the listeners.
 */
#include "Platform/Wayland/WaylandConnection.h"

#include "Platform/SystemLog/SystemLog.h"

#include "ext-data-control-v1-client-protocol.h"
#include "plasma-window-management-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Platform {

namespace {

void logLine(const QString& message)
{
    SystemLog::writeToInstalled(QStringLiteral("app.pellorin.mac"), QStringLiteral("wayland"),
                                LogLevel::Default, message);
}

const wl_registry_listener registryListener{&WaylandConnection::global, &WaylandConnection::globalRemove};

// The seat is bound at version 1, which has no name event; the empty function only fills its slot.
const wl_seat_listener seatListener{&WaylandConnection::seatCapabilities,
                                    [](void*, wl_seat*, const char*) {}};

// Only the keymap matters: we have no surface, so no key ever comes to us.
const wl_keyboard_listener keyboardListener{
    &WaylandConnection::keyboardKeymap,
    [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, int32_t, int32_t) {}};

// A keymap is some tens of kilobytes; this is far beyond any real one.
constexpr uint32_t maxKeymapBytes = 4 * 1024 * 1024;

// The destroy request came with version 4; before it, the window is only forgotten on our side.
void destroyPlasmaWindow(org_kde_plasma_window* window)
{
    if (org_kde_plasma_window_get_version(window) >= ORG_KDE_PLASMA_WINDOW_DESTROY_SINCE_VERSION)
        org_kde_plasma_window_destroy(window);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(window));
}

} // namespace

// The listeners name these statics, so they are members; their tables live here.
static const zwlr_foreign_toplevel_manager_v1_listener& toplevelManagerListener();
static const zwlr_foreign_toplevel_handle_v1_listener& toplevelListener();
static const org_kde_plasma_window_management_listener& plasmaManagerListener();
static const org_kde_plasma_window_listener& plasmaWindowListener();

WaylandConnection::WaylandConnection(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    // With a null name libwayland picks the display itself, from the environment or its default.
    m_display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!m_display) {
        m_error = QStringLiteral("cannot connect to the Wayland display: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // Globals first; the second round trip delivers the first events of what was bound (the windows, the
    // seat's keyboard), the third the keyboard's keymap and the state of KWin's windows.
    bool answered = wl_display_roundtrip(m_display) >= 0;
    // Bound only now, because globals come in no fixed order: whether the wlroots window list
    // exists is known once the first round trip is over. Only one of the two lists is used, since
    // both would fill m_windows.
    if (answered && !m_toplevels && m_plasmaGlobal != 0)
        bindPlasmaWindows(m_registry);
    // The third round trip is made only when a keyboard or KWin's window list was bound; otherwise
    // nothing is left to wait for.
    answered = answered && wl_display_roundtrip(m_display) >= 0 &&
               (!(m_keyboard || m_plasmaWindows) || wl_display_roundtrip(m_display) >= 0);
    if (!answered) {
        m_error = QStringLiteral("the Wayland display broke off while its globals were read");
        m_broken = true;
        return;
    }
    // Non-blocking, so neither a wake nor the loop's read of the counter can hold up its thread.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last: until here the round trips dispatch the handlers on this thread, and from here
    // on the loop alone does. After an early return above there is no thread, and run answers
    // false.
    m_thread = std::thread([this] { loop(); });
}

WaylandConnection::~WaylandConnection()
{
    if (m_thread.joinable()) {
        // Done on the event thread, so that no handler is using a window while it is destroyed.
        run([this] {
            if (m_toplevels) {
                for (auto it = m_windows.begin(); it != m_windows.end(); ++it)
                    zwlr_foreign_toplevel_handle_v1_destroy(
                        static_cast<zwlr_foreign_toplevel_handle_v1*>(const_cast<void*>(it.key())));
                m_windows.clear();
                zwlr_foreign_toplevel_manager_v1_stop(m_toplevels);
            }
            if (m_plasmaWindows) {
                for (auto it = m_windows.begin(); it != m_windows.end(); ++it)
                    destroyPlasmaWindow(static_cast<org_kde_plasma_window*>(const_cast<void*>(it.key())));
                m_windows.clear();
                org_kde_plasma_window_management_destroy(m_plasmaWindows);
                m_plasmaWindows = nullptr;
            }
        });
        // Set before the wake, so that the loop finds it when it checks its condition again. Its
        // poll has no timeout: without the wake, the join could wait until the compositor happened
        // to send something.
        m_stopping = true;
        wake();
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    // Only after the join, as the loop uses the display until it ends.
    if (m_display)
        wl_display_disconnect(m_display); // frees every proxy with it
}

void WaylandConnection::global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                               uint32_t version)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // wlroots offers two of KDE's interfaces too (server-side decorations, idle time), so sway announces
    // them as well: only KWin's others tell it apart.
    const bool kdeInterface = std::strncmp(interface, "org_kde_kwin_", 13) == 0 ||
                              std::strncmp(interface, "org_kde_plasma_", 15) == 0;
    if (kdeInterface && std::strcmp(interface, "org_kde_kwin_server_decoration_manager") != 0 &&
        std::strcmp(interface, "org_kde_kwin_idle") != 0)
        self->m_kwinGlobals = true;
    // Binds at the lower of the version announced and the highest one handled here, since asking
    // for more than was announced is a protocol error. With a highest of 3, an announced 2 gives 2
    // and an announced 5 gives 3.
    const auto bind = [&](const wl_interface* what, uint32_t highest) {
        return static_cast<wl_proxy*>(wl_registry_bind(registry, name, what, std::min(version, highest)));
    };
    // Only the first seat announced is used.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat) {
        self->m_seat = reinterpret_cast<wl_seat*>(bind(&wl_seat_interface, 1));
        wl_seat_add_listener(self->m_seat, &seatListener, self);
    } else if (std::strcmp(interface, ext_data_control_manager_v1_interface.name) == 0) {
        // The ext protocol wins whatever the order of the announcements: a wlr manager bound
        // earlier is dropped here, and one announced later fails the test for none in the next
        // branch.
        if (self->m_dataControl == DataControl::wlr)
            wl_proxy_destroy(self->m_dataControlManager);
        self->m_dataControlManager = bind(&ext_data_control_manager_v1_interface, 1);
        self->m_dataControl = DataControl::ext;
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 &&
               self->m_dataControl == DataControl::none) {
        // Version 2 adds the primary selection, which terminals paste from.
        self->m_dataControlManager = bind(&zwlr_data_control_manager_v1_interface, 2);
        self->m_dataControl = DataControl::wlr;
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        self->m_virtualKeyboards = reinterpret_cast<zwp_virtual_keyboard_manager_v1*>(
            bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
        self->m_toplevels = reinterpret_cast<zwlr_foreign_toplevel_manager_v1*>(
            bind(&zwlr_foreign_toplevel_manager_v1_interface, 3));
        zwlr_foreign_toplevel_manager_v1_add_listener(self->m_toplevels, &toplevelManagerListener(), self);
    } else if (std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0) {
        // Only noted here; the constructor binds it once it knows that the wlroots list is
        // missing.
        self->m_plasmaGlobal = name;
        self->m_plasmaVersion = version;
    }
}

void WaylandConnection::bindPlasmaWindows(wl_registry* registry)
{
    // The upper bound is the version the generated protocol code was built from, so newer events
    // that the listener table has no slot for are not sent.
    m_plasmaWindows = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
        registry, m_plasmaGlobal, &org_kde_plasma_window_management_interface,
        std::min<uint32_t>(m_plasmaVersion, org_kde_plasma_window_management_interface.version)));
    org_kde_plasma_window_management_add_listener(m_plasmaWindows, &plasmaManagerListener(), this);
}

// Ignored, but the function must exist: libwayland aborts when an event arrives for an empty
// listener slot.
void WaylandConnection::globalRemove(void*, wl_registry*, uint32_t)
{
}

// The seat offers a keyboard (a physical one, or another program's virtual one) only once there is one.
void WaylandConnection::seatCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // Capabilities come as a bit mask and may be sent again; the second test keeps a repeat from
    // binding another keyboard.
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !self->m_keyboard) {
        self->m_keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(self->m_keyboard, &keyboardListener, self);
    }
}

// Read with pread, bounded by the size announced and by our own limit: the file is the compositor's, shared
// with every client, so neither its offset nor its length is ours to trust.
void WaylandConnection::keyboardKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    auto* self = static_cast<WaylandConnection*>(data);
    QByteArray text;
    // Any other format, a size of zero or one past the limit leaves the text empty, which is
    // logged below and stored as "no keymap".
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size <= maxKeymapBytes) {
        text.resize(qsizetype(size));
        qsizetype done = 0;
        while (done < text.size()) {
            const ssize_t got = ::pread(fd, text.data() + done, size_t(text.size() - done), off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the file is shorter than announced. With 50000 bytes announced and 30000
            // present, the text is cut to 30000, and unless a zero byte is among them it ends up
            // empty.
            if (got <= 0)
                break;
            done += got;
        }
        text.truncate(done);
        // The text ends at its terminating zero; a file cut short has none and is no keymap.
        const qsizetype end = text.indexOf('\0');
        text.truncate(end > 0 ? end : 0);
    }
    // The descriptor came with the event and is ours to close, also when the keymap was not read.
    if (fd >= 0)
        ::close(fd);
    if (text.isEmpty())
        logLine(
            QStringLiteral("The compositor's keymap could not be read (format %1, %2 bytes); the layout is "
                           "taken from XKB_DEFAULT_LAYOUT instead")
                .arg(format)
                .arg(size));
    // Only the hand-over is locked, not the reading, as other threads may ask for the keymap
    // meanwhile. A failed read replaces an earlier keymap with an empty one.
    const std::lock_guard lock(self->m_keymapMutex);
    self->m_keymap = std::move(text);
}

QByteArray WaylandConnection::keyboardKeymap() const
{
    const std::lock_guard lock(m_keymapMutex);
    return m_keymap;
}

static const zwlr_foreign_toplevel_manager_v1_listener& toplevelManagerListener()
{
    static const zwlr_foreign_toplevel_manager_v1_listener listener{&WaylandConnection::toplevelCreated,
                                                                    &WaylandConnection::toplevelsFinished};
    return listener;
}

static const zwlr_foreign_toplevel_handle_v1_listener& toplevelListener()
{
    // libwayland calls the slots by event number, so their order is that of the protocol's events:
    // title, app id, output entered, output left, state, done, closed, parent. Moving one would
    // send events to the wrong handler.
    static const zwlr_foreign_toplevel_handle_v1_listener listener{
        [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
        &WaylandConnection::toplevelAppId,
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        &WaylandConnection::toplevelState,
        &WaylandConnection::toplevelDone,
        &WaylandConnection::toplevelClosed,
        [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}};
    return listener;
}

void WaylandConnection::toplevelCreated(void* data, zwlr_foreign_toplevel_manager_v1*,
                                        zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* self = static_cast<WaylandConnection*>(data);
    self->m_windows.insert(handle, Toplevel{});
    // Added within this callback, before any event of the new handle is dispatched; events that
    // find no listener are dropped.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevelListener(), self);
}

void WaylandConnection::toplevelsFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
{
    auto* self = static_cast<WaylandConnection*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    // Cleared so that the destructor does not send a stop to a manager already destroyed.
    self->m_toplevels = nullptr;
}

void WaylandConnection::toplevelAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // Bounded: the name comes from another program.
    self->m_windows[handle].pendingAppId = QString::fromUtf8(appId).left(256);
}

void WaylandConnection::toplevelState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* state)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // Each state event carries the full set, so a missing "activated" entry means the window is no
    // longer active. The array's size is in bytes: 8 bytes are two entries.
    bool activated = false;
    const auto* entries = static_cast<const uint32_t*>(state->data);
    for (size_t i = 0; i < state->size / sizeof(uint32_t); ++i)
        activated = activated || entries[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    self->m_windows[handle].pendingActivated = activated;
}

void WaylandConnection::toplevelDone(void* data, zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* self = static_cast<WaylandConnection*>(data);
    Toplevel& window = self->m_windows[handle];
    // App id and state arrive as separate events and count only from here, so a half-updated
    // window is never compared.
    window.appId = window.pendingAppId;
    window.activated = window.pendingActivated;
    self->toplevelChanged(handle, false);
}

void WaylandConnection::toplevelClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // Before the handle is destroyed, so that m_active does not keep an address that a later
    // window's proxy may be given.
    self->toplevelChanged(handle, true);
    self->m_windows.remove(handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

// Works out the active window after one window changed. Suppose A is active and the user goes to
// B. If B reports first, B becomes active, and A's later deactivation changes nothing, so
// m_activeChanges rises by one. If A reports first, there is no active window for a moment, and
// the count rises by two.
void WaylandConnection::toplevelChanged(const void* handle, bool closed)
{
    const Toplevel window = m_windows.value(handle);
    // Read without the lock: it is written only below, on the thread that dispatches events. The
    // lock is for readers on other threads.
    const void* active = m_active;
    if (!closed && window.activated)
        active = handle;
    else if (handle == m_active)
        active = nullptr; // deactivated or gone; the next activated window says so itself
    std::optional<QString> appId;
    if (active)
        appId = m_windows.value(active).appId;
    {
        std::lock_guard lock(m_activeMutex);
        // The app id is compared too, so an active window that changes its id counts as a change,
        // while a repeated report does not.
        if (active == m_active && appId == m_activeAppId)
            return;
        m_active = active;
        m_activeAppId = appId;
        ++m_activeChanges;
    }
    // Called after the lock is released, so a listener may ask for activeAppId without blocking on
    // itself.
    for (const auto& [id, listener] : m_activeListeners)
        listener();
}

// KWin's window list: a window is announced by a number (by a uuid as well from version 13), asked for, and
// then tells its state one event at a time, complete with initial_state (from version 4).
static const org_kde_plasma_window_management_listener& plasmaManagerListener()
{
    static const org_kde_plasma_window_management_listener listener{
        [](void*, org_kde_plasma_window_management*, uint32_t) {}, &WaylandConnection::plasmaWindowMapped,
        [](void*, org_kde_plasma_window_management*, wl_array*) {},
        [](void*, org_kde_plasma_window_management*, const char*) {},
        &WaylandConnection::plasmaWindowMappedWithUuid};
    return listener;
}

static const org_kde_plasma_window_listener& plasmaWindowListener()
{
    static const org_kde_plasma_window_listener listener{
        [](void*, org_kde_plasma_window*, const char*) {},
        &WaylandConnection::plasmaWindowAppId,
        &WaylandConnection::plasmaWindowState,
        [](void*, org_kde_plasma_window*, int32_t) {},
        [](void*, org_kde_plasma_window*, const char*) {},
        &WaylandConnection::plasmaWindowUnmapped,
        &WaylandConnection::plasmaWindowInitialState,
        [](void*, org_kde_plasma_window*, org_kde_plasma_window*) {},
        [](void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {},
        [](void*, org_kde_plasma_window*) {},
        [](void*, org_kde_plasma_window*, uint32_t) {},
        [](void*, org_kde_plasma_window*, const char*) {},
        [](void*, org_kde_plasma_window*, const char*) {},
        [](void*, org_kde_plasma_window*, const char*, const char*) {},
        [](void*, org_kde_plasma_window*, const char*) {},
        [](void*, org_kde_plasma_window*, const char*) {},
        [](void*, org_kde_plasma_window*, const char*) {}};
    return listener;
}

void WaylandConnection::plasmaWindowMapped(void* data, org_kde_plasma_window_management* manager, uint32_t id)
{
    // From version 13 the same window comes again with its uuid, the way to ask for it from then on.
    if (org_kde_plasma_window_management_get_version(manager) >=
        ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION)
        return;
    // Below that version the number is the only way to ask for the window. The branch above keeps
    // one window from being entered twice, once by number and once by uuid.
    static_cast<WaylandConnection*>(data)->plasmaWindowCreated(
        org_kde_plasma_window_management_get_window(manager, id));
}

void WaylandConnection::plasmaWindowMappedWithUuid(void* data, org_kde_plasma_window_management* manager,
                                                   uint32_t, const char* uuid)
{
    static_cast<WaylandConnection*>(data)->plasmaWindowCreated(
        org_kde_plasma_window_management_get_window_by_uuid(manager, uuid));
}

void WaylandConnection::plasmaWindowCreated(org_kde_plasma_window* window)
{
    Toplevel entry;
    // Below version 4 no initial_state will come, so the window counts as complete from the start:
    // true for version 3, false for version 4. Otherwise its changes would be held back for good.
    entry.complete =
        org_kde_plasma_window_get_version(window) < ORG_KDE_PLASMA_WINDOW_INITIAL_STATE_SINCE_VERSION;
    m_windows.insert(window, entry);
    org_kde_plasma_window_add_listener(window, &plasmaWindowListener(), this);
}

void WaylandConnection::plasmaWindowAppId(void* data, org_kde_plasma_window* window, const char* appId)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // Bounded: the name comes from another program.
    self->m_windows[window].pendingAppId = QString::fromUtf8(appId).left(256);
    self->plasmaWindowChanged(window);
}

void WaylandConnection::plasmaWindowState(void* data, org_kde_plasma_window* window, uint32_t flags)
{
    auto* self = static_cast<WaylandConnection*>(data);
    self->m_windows[window].pendingActivated = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
    // This protocol has no "done" event to close a group of changes, so every event is applied as
    // it comes once the window is complete.
    self->plasmaWindowChanged(window);
}

void WaylandConnection::plasmaWindowInitialState(void* data, org_kde_plasma_window* window)
{
    auto* self = static_cast<WaylandConnection*>(data);
    self->m_windows[window].complete = true;
    self->plasmaWindowChanged(window);
}

void WaylandConnection::plasmaWindowChanged(org_kde_plasma_window* window)
{
    Toplevel& entry = m_windows[window];
    // Until then the values only gather in the pending fields; a window could otherwise be
    // reported active before its app id is known.
    if (!entry.complete)
        return;
    entry.appId = entry.pendingAppId;
    entry.activated = entry.pendingActivated;
    toplevelChanged(window, false);
}

void WaylandConnection::plasmaWindowUnmapped(void* data, org_kde_plasma_window* window)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // As with the wlroots handles, the active window is settled before the proxy goes and its
    // address can be used again.
    self->toplevelChanged(window, true);
    self->m_windows.remove(window);
    destroyPlasmaWindow(window);
}

std::optional<QString> WaylandConnection::activeAppId() const
{
    std::lock_guard lock(m_activeMutex);
    return m_activeAppId;
}

int WaylandConnection::addActiveListener(std::function<void()> listener)
{
    // Stays -1 when run could not carry out the task, for instance on a broken connection.
    int id = -1;
    // The listener map has no lock of its own, so it is changed on the event thread, which also
    // walks it. Capturing by reference holds because run returns only when the task has finished
    // or can no longer begin.
    run([&] {
        id = m_nextListener++;
        m_activeListeners.emplace(id, std::move(listener));
    });
    return id;
}

void WaylandConnection::removeActiveListener(int id)
{
    // Erased where the listeners are called, so a removal from another thread cannot cut into a
    // call in progress.
    run([this, id] { m_activeListeners.erase(id); });
}

void WaylandConnection::post(std::function<void()> function)
{
    {
        std::lock_guard lock(m_taskMutex);
        m_tasks.push_back(std::move(function));
    }
    // Without this the task would lie in the queue until the compositor's next event ended the
    // poll.
    wake();
}

// Runs the function on the event thread and waits for it. True means it has run to its end, false
// that it has not run and will not, so a caller can act on either answer.
bool WaylandConnection::run(const std::function<void()>& function, std::chrono::milliseconds timeout)
{
    if (!m_thread.joinable() || m_broken)
        return false;
    // Run directly, since a wait here would be for a task that only this same thread can take up.
    if (isEventThread()) {
        function();
        return true;
    }
    // Shared with the task, which may still sit in the queue after this call has given up.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    post([function, done, wanted] {
        // Whoever swaps the flag first decides. With a timeout of 100 ms, a task that begins at 90
        // and needs 30 has taken the flag, so the caller waits on until 120 and returns true. One
        // that would begin at 110 finds the flag cleared at 100 and does nothing.
        if (wanted->exchange(false)) {
            function();
            done->set_value();
        }
    });
    if (ran.wait_for(timeout) == std::future_status::ready)
        return true;
    // Not yet begun: it never will. Begun: it ends soon, and the caller may rely on it having run.
    if (wanted->exchange(false))
        return false;
    ran.wait();
    return true;
}

// Waits until the compositor has handled every request sent so far: its answer to a sync comes
// after the events those requests caused, and these are dispatched first. Call it from another
// thread; on the event thread the wait would block the very dispatch it needs and run into the
// timeout.
bool WaylandConnection::settle(std::chrono::milliseconds timeout)
{
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> done = answered->get_future();
    static const wl_callback_listener listener{[](void* data, wl_callback* callback, uint32_t) {
        auto* promise = static_cast<std::shared_ptr<std::promise<void>>*>(data);
        (*promise)->set_value();
        delete promise;
        wl_callback_destroy(callback);
    }};
    if (!run([&] {
            wl_callback* callback = wl_display_sync(m_display);
            // The callback gets its own shared pointer on the heap, as the answer may come after a
            // timed-out call has returned; the listener deletes it.
            wl_callback_add_listener(callback, &listener, new std::shared_ptr<std::promise<void>>(answered));
            wl_display_flush(m_display);
        }))
        return false;
    return done.wait_for(timeout) == std::future_status::ready;
}

void WaylandConnection::flush()
{
    // Used from other threads as well, as when a clipboard read has sent its request; libwayland
    // does its own locking here.
    if (m_display)
        wl_display_flush(m_display);
}

void WaylandConnection::wake()
{
    if (m_wakeFd >= 0) {
        // An eventfd adds up what is written: three wakes before the loop looks give a count of 3,
        // cleared by one read and served by one pass over the tasks.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

void WaylandConnection::runTasks()
{
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(m_taskMutex);
        // The queue is emptied in one step and run without the lock, so a task may post another.
        // That one waits for the next pass, which its own wake brings about.
        tasks.swap(m_tasks);
    }
    for (auto& task : tasks)
        task();
}

void WaylandConnection::loop()
{
    while (!m_stopping) {
        // A nonzero result means events are already queued on our side. They are dispatched first,
        // as poll watches only the socket and would sleep over them.
        while (wl_display_prepare_read(m_display) != 0)
            wl_display_dispatch_pending(m_display);
        // Sends what handlers and tasks have asked for since the last pass, before the thread goes
        // to sleep.
        wl_display_flush(m_display);
        pollfd fds[2] = {{wl_display_get_fd(m_display), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            // A prepared read must end either in this call, which also reads the socket, or in the
            // cancel below.
            if (wl_display_read_events(m_display) < 0) {
                m_broken = true;
                logLine(QStringLiteral("The Wayland connection broke off: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
                break;
            }
        } else {
            wl_display_cancel_read(m_display);
        }
        // The handlers run here, on this thread, for the events just read.
        if (wl_display_dispatch_pending(m_display) < 0) {
            m_broken = true;
            logLine(QStringLiteral("The Wayland connection failed: protocol error %1")
                        .arg(wl_display_get_error(m_display)));
            break;
        }
        // The counter is cleared before the tasks run, so a wake that arrives while they run stays
        // pending and ends the next poll at once.
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t taken = ::read(m_wakeFd, &count, sizeof count);
        }
        runTasks();
    }
    // Whoever still waits on a task gets it run here rather than never.
    runTasks();
}

} // namespace Platform
