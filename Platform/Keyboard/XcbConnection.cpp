#include "Platform/Keyboard/XcbConnection.h"

#include <xcb/xcb.h>

namespace Platform {

void XcbDisconnect::operator()(xcb_connection_t* connection) const
{
    if (connection)
        xcb_disconnect(connection);
}

XcbConnection connectToDisplay(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    XcbConnection connection(xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr));
    if (!connection || xcb_connection_has_error(connection.get()))
        return {};
    return connection;
}

bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension)
{
    if (!connection)
        return false;
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data && data->present;
}

} // namespace Platform
