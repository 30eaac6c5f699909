/*
 * Talks to the X server over Qt's own connection, to add task-list states to a window's property
 * and to ask where a window stands on the root window. Without an X11 connection the first returns
 * without effect and the second answers nothing.
 */
#include "Platform/Screens/WindowStates.h"

#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace Platform::WindowStates {

void skipTaskbar(QWindow* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    // winId() creates the native window when there is none yet, so the property can be written
    // before the first show.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t property = internAtom(connection, "_NET_WM_STATE");
    // Qt writes its own states (above, fullscreen, ...) when it maps the window and keeps the ones it
    // finds; ours are added to what is there.
    std::vector<xcb_atom_t> states;
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, property, XCB_ATOM_ATOM, 0, 32), nullptr));
    if (reply && reply->format == 32) {
        const auto* existing = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes four: 8 bytes give 2 states.
        states.assign(existing, existing + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t state = internAtom(connection, name);
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    // The merged list replaces the old one; the check above keeps a second call from adding a
    // state twice.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

std::optional<QPoint> rootPosition(QWindow* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // handle() is tested first because winId() would create a missing native window.
    if (!window || !window->handle() || !x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry)
        return std::nullopt;
    // The geometry's own x and y are relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to the root instead.
    const XcbReply<xcb_translate_coordinates_reply_t> translated(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!translated)
        return std::nullopt;
    return QPoint(translated->dst_x, translated->dst_y);
}

} // namespace Platform::WindowStates
