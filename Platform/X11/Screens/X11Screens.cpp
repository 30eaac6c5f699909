/*
 * Answers questions about the pointer, the screens and the windows of an X11 desktop. Pointer
 * position and screen geometry come from Qt, while the frontmost process, the window list and the
 * compositor check are read from the X server through m_x11. onScreenWindows() walks the window
 * manager's stacking list and has describe() fill in each viewable window. No results are kept
 * between calls, so an answer reflects the moment it was asked for, and listing windows costs
 * several server round trips per window.
 */
#include "Platform/X11/Screens/X11Screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace Platform {

namespace {
ScreenInfo infoOf(const QScreen* screen)
{
    return {screen->geometry(), screen->availableGeometry()};
}

// Window layers as the callers count them: 0 is where ordinary application windows live.
constexpr int normalLayer = 0;
constexpr int floatingLayer = 3;
constexpr int dockLayer = 20;
constexpr int desktopLayer = -1000;
} // namespace

QPoint X11Screens::mouseLocation()
{
    return QCursor::pos();
}

std::vector<ScreenInfo> X11Screens::screens()
{
    std::vector<ScreenInfo> result;
    // The cast gives null when there is no application object or only a QCoreApplication; in both
    // cases there are no screens to ask Qt for.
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
    // focusWindow() knows only this application's windows, so the primary screen is used while
    // another application has the focus.
    if (const QWindow* focus = QGuiApplication::focusWindow(); focus && focus->screen())
        return infoOf(focus->screen());
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        return infoOf(primary);
    return std::nullopt;
}

std::optional<qint64> X11Screens::frontmostApplicationPid()
{
    if (!m_x11.isConnected())
        return std::nullopt;
    const std::optional<uint32_t> active =
        m_x11.value(m_x11.root(), m_x11.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // A value of 0 means that no window is active.
    if (!active || *active == 0)
        return std::nullopt;
    // Clients set this property themselves, so a window may lack it; the process is then unknown.
    const std::optional<uint32_t> pid = m_x11.value(*active, m_x11.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid)
        return std::nullopt;
    return static_cast<qint64>(*pid);
}

WindowInfo X11Screens::describe(xcb_window_t window) const
{
    WindowInfo info;
    if (const auto pid = m_x11.value(window, m_x11.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL))
        info.ownerPid = static_cast<qint64>(*pid);

    int layer = normalLayer;
    const std::vector<uint32_t> types =
        m_x11.values(window, m_x11.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 16);
    const xcb_atom_t dock = m_x11.atom("_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t desktop = m_x11.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t notification = m_x11.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
    // A window can list several types. Unrecognised ones are passed over, and the last recognised
    // one decides the layer.
    for (uint32_t type : types) {
        if (type == dock || type == notification)
            layer = dockLayer;
        else if (type == desktop)
            layer = desktopLayer;
    }
    // The "above" state lifts only windows of the normal layer: a dock that also carries it stays
    // at 20 instead of dropping to 3.
    if (layer == normalLayer) {
        const xcb_atom_t above = m_x11.atom("_NET_WM_STATE_ABOVE");
        for (uint32_t state : m_x11.values(window, m_x11.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 16)) {
            if (state == above)
                layer = floatingLayer;
        }
    }
    info.layer = layer;

    // The property spans the full 32-bit range: 0xffffffff gives 1.0 and 0x7fffffff about 0.5.
    // Without it, alpha keeps its default.
    if (const auto opacity = m_x11.value(window, m_x11.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL))
        info.alpha = static_cast<double>(*opacity) / 0xffffffffu;

    xcb_connection_t* c = m_x11.get();
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // The position in the geometry reply is relative to the parent, which is often the window
    // manager's frame, so the window's own corner (0, 0) is translated to root coordinates
    // instead.
    const XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, m_x11.root(), 0, 0), nullptr));
    // The window can be destroyed between the requests; the bounds then keep their default.
    if (geometry && origin)
        info.bounds = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return info;
}

std::optional<std::vector<WindowInfo>> X11Screens::onScreenWindows()
{
    if (!m_x11.isConnected())
        return std::nullopt;
    xcb_connection_t* c = m_x11.get();
    const XcbReply<xcb_get_property_reply_t> answer(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, m_x11.root(), m_x11.atom("_NET_CLIENT_LIST_STACKING"),
                                                XCB_ATOM_WINDOW, 0, 4096),
                               nullptr));
    // A missing property comes back with type 0 and gives an absent result, unlike an empty list
    // of windows.
    if (!answer || answer->type != XCB_ATOM_WINDOW)
        return std::nullopt;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(answer.get()));
    // Window ids take 4 bytes each in the reply. The request asks for at most 4096 such units, so
    // no more than 4096 windows are looked at.
    const int count = xcb_get_property_value_length(answer.get()) / 4;
    std::vector<WindowInfo> result;
    // The stacking list runs bottom to top; callers want the front first.
    for (int i = count - 1; i >= 0; --i) {
        // A window closed since the list was read gives no reply and is skipped, as are unmapped
        // windows such as minimised ones.
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        result.push_back(describe(windows[i]));
    }
    return result;
}

bool X11Screens::compositorActive()
{
    if (!m_x11.isConnected())
        return false;
    // A compositing manager owns a selection named after its screen, "_NET_WM_CM_S0" for screen 0,
    // so an existing owner means that one is running.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_x11.screenNumber());
    xcb_connection_t* c = m_x11.get();
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_x11.atom(name.constData())), nullptr));
    return owner && owner->owner != XCB_NONE;
}

} // namespace Platform
