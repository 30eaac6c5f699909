#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_keyboard;
struct wl_proxy;
struct wl_array;
struct wl_interface;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
struct zwp_virtual_keyboard_manager_v1;
struct org_kde_plasma_window_management;
struct org_kde_plasma_window;

namespace Platform {

// Our own connection to the Wayland compositor, shared by the Wayland services: the globals they need and
// one thread that reads and dispatches its events. Every listener runs on that thread, and every request
// that creates or destroys an object is made there too (run()), so no event ever finds an object half made.
// Because all services share the one connection, the compositor's events reach them in the order it sent
// them: a switch of windows is always counted before a copy made after it.
class WaylandConnection {
public:
    // The clipboard data-control protocols, which share one wire format: the newer one where offered.
    enum class DataControl { none, wlr, ext };

    // Connects to the display (empty: $WAYLAND_DISPLAY) and learns its globals; isConnected() tells.
    explicit WaylandConnection(const QString& displayName = {});
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    bool isConnected() const { return m_display && !m_broken.load(); }
    // Why the connection is not usable, for a log line.
    QString error() const { return m_error; }

    wl_display* display() const { return m_display; }
    wl_seat* seat() const { return m_seat; }
    DataControl dataControl() const { return m_dataControl; }
    // The bound data-control manager (of the family dataControl() names), or null.
    wl_proxy* dataControlManager() const { return m_dataControlManager; }
    zwp_virtual_keyboard_manager_v1* virtualKeyboardManager() const { return m_virtualKeyboards; }
    // Whether the compositor tells which window is activated: wlroots' toplevel list, or KWin's window list
    // (which KWin offers only to a program whose desktop file asks for it).
    bool tracksToplevels() const { return m_toplevels != nullptr || m_plasmaWindows != nullptr; }
    // Whether the compositor is KWin: it announces interfaces of its own (org_kde_kwin_*, org_kde_plasma_*)
    // to every client, beyond the two of them that wlroots compositors such as sway offer as well.
    bool isKwin() const { return m_kwinGlobals.load(); }
    // The keymap of the seat's keyboard as the compositor sent it (text form, without a terminating zero),
    // the layout the user set in the compositor; empty while the seat has no keyboard or its keymap could not
    // be read. Any thread.
    QByteArray keyboardKeymap() const;

    // Runs the function on the event thread and returns once it ran; false (and it never runs) when the
    // thread is gone or did not get to it in time. Runs it at once when called on the event thread.
    bool run(const std::function<void()>& function,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // Runs the function on the event thread soon, without waiting.
    void post(std::function<void()> function);
    bool isEventThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Returns once the compositor has answered everything sent before, and every event it sent before that
    // answer has been handled; false when that took longer than the timeout.
    bool settle(std::chrono::milliseconds timeout);
    // Sends what was asked so far. Any thread.
    void flush();

    // The application id of the activated window, or absent when no window is activated (or the
    // compositor does not tell). Any thread.
    std::optional<QString> activeAppId() const;
    // How many times the activated window, or its application id, changed. Any thread.
    qint64 activeChangeCount() const { return m_activeChanges.load(); }
    // Calls the listener on the event thread after each such change, until it is removed by its number.
    int addActiveListener(std::function<void()> listener);
    void removeActiveListener(int id);

    // Entry points of the compositor's events (listener tables want plain functions).
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, uint32_t name);
    static void seatCapabilities(void* data, wl_seat* seat, uint32_t capabilities);
    static void keyboardKeymap(void* data, wl_keyboard* keyboard, uint32_t format, int32_t fd, uint32_t size);
    static void toplevelCreated(void* data, zwlr_foreign_toplevel_manager_v1* manager,
                                zwlr_foreign_toplevel_handle_v1* handle);
    static void toplevelsFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager);
    static void toplevelAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId);
    static void toplevelState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* state);
    static void toplevelDone(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    static void toplevelClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    static void plasmaWindowMapped(void* data, org_kde_plasma_window_management* manager, uint32_t id);
    static void plasmaWindowMappedWithUuid(void* data, org_kde_plasma_window_management* manager, uint32_t id,
                                           const char* uuid);
    static void plasmaWindowAppId(void* data, org_kde_plasma_window* window, const char* appId);
    static void plasmaWindowState(void* data, org_kde_plasma_window* window, uint32_t flags);
    static void plasmaWindowInitialState(void* data, org_kde_plasma_window* window);
    static void plasmaWindowUnmapped(void* data, org_kde_plasma_window* window);

private:
    struct Toplevel {
        QString appId;
        bool activated = false;
        QString pendingAppId;
        bool pendingActivated = false;
        // KWin sends a window's state piecemeal: whole once its initial state is through.
        bool complete = false;
    };
    void bindPlasmaWindows(wl_registry* registry);
    void plasmaWindowCreated(org_kde_plasma_window* window);
    void plasmaWindowChanged(org_kde_plasma_window* window);
    // A window's list entry, of either protocol.
    void toplevelChanged(const void* handle, bool closed);
    void loop();
    void runTasks();
    void wake();

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    wl_keyboard* m_keyboard = nullptr;
    DataControl m_dataControl = DataControl::none;
    wl_proxy* m_dataControlManager = nullptr;
    zwp_virtual_keyboard_manager_v1* m_virtualKeyboards = nullptr;
    zwlr_foreign_toplevel_manager_v1* m_toplevels = nullptr;
    org_kde_plasma_window_management* m_plasmaWindows = nullptr;
    // KWin's window list as the registry announced it, bound only where wlroots' list is not offered.
    uint32_t m_plasmaGlobal = 0;
    uint32_t m_plasmaVersion = 0;
    std::atomic<bool> m_kwinGlobals{false};
    QString m_error;

    // Event thread only. Keyed by the window's proxy, of either protocol.
    QHash<const void*, Toplevel> m_windows;
    const void* m_active = nullptr;
    std::map<int, std::function<void()>> m_activeListeners;
    int m_nextListener = 0;

    mutable std::mutex m_keymapMutex;
    QByteArray m_keymap;

    mutable std::mutex m_activeMutex;
    std::optional<QString> m_activeAppId;
    std::atomic<qint64> m_activeChanges{0};

    std::mutex m_taskMutex;
    std::deque<std::function<void()>> m_tasks;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_broken{false};
    std::thread m_thread;
};

} // namespace Platform
