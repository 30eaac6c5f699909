#include "Platform/X11/Screens/X11WindowStates.h"

#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace Platform {

namespace {

xcb_connection_t* connectionFor(QWindow* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return window && x11 ? x11->connection() : nullptr;
}

// Qt writes its own states (above, fullscreen, ...) when it maps the window and keeps the ones it finds;
// ours are added to what is there.
void addStates(QWindow* window, std::initializer_list<const char*> names)
{
    xcb_connection_t* connection = connectionFor(window);
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t property = internAtom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, property, XCB_ATOM_ATOM, 0, 32), nullptr));
    if (reply && reply->format == 32) {
        const auto* existing = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(existing, existing + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const char* name : names) {
        const xcb_atom_t state = internAtom(connection, name);
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

} // namespace

void X11WindowStates::skipTaskbar(QWindow* window)
{
    addStates(window, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
}

void X11WindowStates::showOnEveryWorkspace(QWindow* window)
{
    addStates(window, {"_NET_WM_STATE_STICKY"});
    xcb_connection_t* connection = connectionFor(window);
    if (!connection)
        return;
    // Window managers that do not read the sticky state before mapping still place a window on every
    // desktop that asks for the desktop "all".
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        internAtom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    xcb_flush(connection);
}

std::optional<QPoint> X11WindowStates::rootPosition(QWindow* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !window->handle() || !x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    // While a window manager takes a window over (reparenting it into a frame it has yet to place) the
    // server reports the window near the corner: only a window on screen and either managed (the manager
    // has set WM_STATE) or unmanaged by its own choice stands where the server says.
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(connection, id);
    const xcb_atom_t wmState = internAtom(connection, "WM_STATE");
    const xcb_get_property_cookie_t stateCookie = xcb_get_property(connection, 0, id, wmState, wmState, 0, 1);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
    const XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(connection, stateCookie, nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    constexpr uint32_t normalState = 1;
    const bool managed = state && state->format == 32 && xcb_get_property_value_length(state.get()) >= 4 &&
                         *static_cast<const uint32_t*>(xcb_get_property_value(state.get())) == normalState;
    if (!managed && !attributes->override_redirect)
        return std::nullopt;
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry)
        return std::nullopt;
    const XcbReply<xcb_translate_coordinates_reply_t> translated(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!translated)
        return std::nullopt;
    return QPoint(translated->dst_x, translated->dst_y);
}

} // namespace Platform
