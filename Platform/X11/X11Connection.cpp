/*
 * Opens an X server connection, finds the root window of its screen, and reads atoms and 32-bit
 * window properties through it. A failed connection leaves the object without a connection or root
 * lookup, and later reads then give empty results instead of errors. Atom lookups and property
 * reads wait for the server's answer, so each uncached call costs a round trip.
 */
#include "Platform/X11/X11Connection.h"

#include <cstring>

namespace Platform {

void XcbDisconnect::operator()(xcb_connection_t* connection) const
{
    if (connection)
        xcb_disconnect(connection);
}

XcbConnection connectToDisplay(const QString& displayName, int* screenNumber)
{
    const QByteArray name = displayName.toLocal8Bit();
    // xcb_connect reports failure through an error state on a non-null object, so the null test
    // alone would miss it. A null name makes xcb use DISPLAY.
    XcbConnection connection(xcb_connect(name.isEmpty() ? nullptr : name.constData(), screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()))
        return {};
    return connection;
}

bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension)
{
    if (!connection)
        return false;
    // The reply belongs to xcb's per-connection cache and must not be freed.
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data && data->present;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    if (!connection)
        return XCB_ATOM_NONE;
    // The 0 (only_if_exists) has the server create a name it doesn't know yet.
    const XcbReply<xcb_intern_atom_reply_t> answer(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

X11Connection::X11Connection(const QString& displayName)
    : m_connection(connectToDisplay(displayName, &m_screenNumber))
{
    if (!m_connection)
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get()));
    // Stops on the last screen if the number is too high: with two screens and number 5, one step
    // leaves rem at 1.
    for (int i = 0; i < m_screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
}

xcb_atom_t X11Connection::atom(const char* name) const
{
    // Held across the round trip, so a second thread waits and then finds the stored atom.
    std::lock_guard lock(m_atomsLock);
    if (const auto known = m_atoms.find(name); known != m_atoms.end())
        return known->second;
    const xcb_atom_t value = internAtom(m_connection.get(), name);
    // An atom lives as long as the server: only a missing answer is asked again.
    if (value != XCB_ATOM_NONE)
        m_atoms.emplace(name, value);
    return value;
}

std::vector<uint32_t> X11Connection::values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                            uint32_t max) const
{
    std::vector<uint32_t> result;
    if (!m_connection || window == XCB_NONE || property == XCB_ATOM_NONE)
        return result;
    xcb_connection_t* c = m_connection.get();
    const XcbReply<xcb_get_property_reply_t> answer(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, max), nullptr));
    if (!answer || answer->format != 32)
        return result;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(answer.get()));
    // The length is in bytes: 12 bytes give three values. A property of another type arrives with
    // no data and gives an empty list.
    result.assign(data, data + xcb_get_property_value_length(answer.get()) / 4);
    return result;
}

std::optional<uint32_t> X11Connection::value(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
{
    // A stored 0 is returned as 0, distinct from an absent property.
    const std::vector<uint32_t> found = values(window, property, type, 1);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

} // namespace Platform
