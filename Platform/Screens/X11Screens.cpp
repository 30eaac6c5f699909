/*
 * Answers questions about monitors and the pointer through Qt, and about other programs' windows
 * through blocking round trips on a separate xcb connection. The constructor opens that connection
 * and finds the root window; if it fails, m_connection stays null and the public window queries
 * answer "absent" or false before touching it. The private helpers do not test for this, so a new
 * caller must. atom() and cardinals() carry most property reads, cardinal() narrows them to one
 * value, and describe() combines them for onScreenWindows().
 */
#include "Platform/Screens/X11Screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Platform {

namespace {
// xcb hands out replies allocated with malloc, so they must be released with free() and not
// delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of the reply; a failed request gives null, which callers test like any empty
// pointer.
template <typename T>
Reply<T> reply(T* value)
{
    return Reply<T>(value, &std::free);
}

ScreenInfo infoOf(const QScreen* screen)
{
    return {screen->geometry(), screen->availableGeometry()};
}

// Window layers as the callers count them: 0 is where ordinary application windows live.
constexpr int normalLayer = 0;
// Layers above 0 are for windows kept over the ordinary ones, the negative one for the desktop
// beneath them.
constexpr int floatingLayer = 3;
constexpr int dockLayer = 20;
constexpr int desktopLayer = -1000;
} // namespace

// The null display name makes xcb use the DISPLAY variable, and m_screenNumber receives the screen
// it names.
X11Screens::X11Screens()
{
    m_connection = xcb_connect(nullptr, &m_screenNumber);
    // xcb_connect() returns an object even on failure, so the error has to be asked for and the
    // object still released.
    if (xcb_connection_has_error(m_connection) != 0) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The screens can only be walked in order: for screen number 1 the iterator advances once, for
    // 0 not at all.
    for (int i = 0; i < m_screenNumber && roots.rem > 0; ++i)
        xcb_screen_next(&roots);
    m_root = roots.data->root;
}

X11Screens::~X11Screens()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

QPoint X11Screens::mouseLocation()
{
    return QCursor::pos();
}

std::vector<ScreenInfo> X11Screens::screens()
{
    std::vector<ScreenInfo> result;
    // Qt knows no screens without a QGuiApplication; a plain QCoreApplication fails the cast too
    // and gives an empty list.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return result;
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back(infoOf(screen));
    return result;
}

std::optional<ScreenInfo> X11Screens::mainScreen()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    // focusWindow() knows this program's windows only, so while another program has the focus the
    // primary screen is answered.
    if (const QWindow* focus = QGuiApplication::focusWindow(); focus && focus->screen())
        return infoOf(focus->screen());
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        return infoOf(primary);
    return std::nullopt;
}

// The 0 lets the server create an unknown name, so XCB_ATOM_NONE comes back only when the request
// fails. Each call waits for the server.
xcb_atom_t X11Screens::atom(const char* name) const
{
    auto answer = reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Reads up to `max` 32-bit values. A missing property has format 0, and one of another type comes
// without data, so both give an empty vector, as does a failed request.
std::vector<uint32_t> X11Screens::cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                            uint32_t max) const
{
    std::vector<uint32_t> values;
    auto answer = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, max), nullptr));
    if (!answer || answer->format != 32)
        return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(answer.get()));
    // The length is in bytes: 8 bytes give 2 values.
    values.assign(data, data + xcb_get_property_value_length(answer.get()) / 4);
    return values;
}

std::optional<uint32_t> X11Screens::cardinal(xcb_window_t window, const char* property, xcb_atom_t type) const
{
    const std::vector<uint32_t> values = cardinals(window, atom(property), type, 1);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

std::optional<qint64> X11Screens::frontmostApplicationPid()
{
    if (!m_connection)
        return std::nullopt;
    const std::optional<uint32_t> active = cardinal(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    // The window manager may set the property to 0 when no window is active.
    if (!active || *active == 0)
        return std::nullopt;
    const std::optional<uint32_t> pid = cardinal(*active, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (!pid)
        return std::nullopt;
    return static_cast<qint64>(*pid);
}

WindowInfo X11Screens::describe(xcb_window_t window) const
{
    WindowInfo info;
    if (const auto pid = cardinal(window, "_NET_WM_PID", XCB_ATOM_CARDINAL))
        info.ownerPid = static_cast<qint64>(*pid);

    int layer = normalLayer;
    const std::vector<uint32_t> types = cardinals(window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 16);
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t notification = atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
    // Types not named here leave the layer as it is; of several named ones, the last in the
    // property decides.
    for (uint32_t type : types) {
        if (type == dock || type == notification)
            layer = dockLayer;
        else if (type == desktop)
            layer = desktopLayer;
    }
    // A dock or desktop keeps its layer even when it is also marked as above.
    if (layer == normalLayer) {
        const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
        for (uint32_t state : cardinals(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 16)) {
            if (state == above)
                layer = floatingLayer;
        }
    }
    info.layer = layer;

    // The property spans the full 32-bit range: 0xffffffff gives 1.0 and 0x7fffffff about 0.5.
    // Without it alpha stays absent, which is not the same as 0.
    if (const auto opacity = cardinal(window, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL))
        info.alpha = static_cast<double>(*opacity) / 0xffffffffu;

    auto geometry = reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    // The size comes from the geometry, but the position is translated to the root, since x and y
    // there are relative to the parent. If the window vanished meanwhile, bounds stay absent.
    auto origin = reply(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (geometry && origin)
        info.bounds = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return info;
}

std::optional<std::vector<WindowInfo>> X11Screens::onScreenWindows()
{
    if (!m_connection)
        return std::nullopt;
    auto answer = reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, m_root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    // A missing property has no type, so a window manager that keeps no such list gives an absent
    // answer, while an empty list gives an empty vector.
    if (!answer || answer->type != XCB_ATOM_WINDOW)
        return std::nullopt;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(answer.get()));
    const int count = xcb_get_property_value_length(answer.get()) / 4;
    std::vector<WindowInfo> result;
    // The stacking list runs bottom to top; callers want the front first.
    for (int i = count - 1; i >= 0; --i) {
        auto attributes = reply(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, windows[i]), nullptr));
        // A window closed since the list was read has no attributes, and an unmapped one is not
        // viewable; both are left out.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        result.push_back(describe(windows[i]));
    }
    return result;
}

bool X11Screens::compositorActive()
{
    if (!m_connection)
        return false;
    // Each X screen has its own selection: for screen 0 the name is _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    auto owner = reply(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom(name.constData())), nullptr));
    return owner && owner->owner != XCB_NONE;
}

} // namespace Platform
