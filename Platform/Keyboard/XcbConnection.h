#pragma once

#include <QString>

#include <memory>

struct xcb_connection_t;
struct xcb_extension_t;

namespace Platform {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const;
};

// An X connection that closes itself.
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// Opens a connection to the named display (empty: $DISPLAY). Answers null when no X server answers,
// never a connection in the error state.
XcbConnection connectToDisplay(const QString& displayName);

// Whether the server offers the extension on this connection.
bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension);

} // namespace Platform
