#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const;
};

// An X connection that closes itself.
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct XcbFree {
    void operator()(void* memory) const { std::free(memory); }
};

// A reply or event from xcb, freed with its scope.
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Opens a connection to the named display (empty: $DISPLAY). Answers null when no X server answers,
// never a connection in the error state. screenNumber receives the display's default screen.
XcbConnection connectToDisplay(const QString& displayName, int* screenNumber = nullptr);

// Whether the server offers the extension on this connection.
bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension);

// The atom of that name, created when the server does not know it yet; XCB_ATOM_NONE without an answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// A connection of our own with what the X11 layers read through it: the root window of the display's
// default screen, atoms by name (asked of the server once each) and 32-bit window properties. Without
// an X server it stays unconnected and every question gets an empty answer. Safe to share between
// threads (xcb is; the atom cache has its lock).
class X11Connection {
public:
    explicit X11Connection(const QString& displayName = QString());

    bool isConnected() const { return m_connection != nullptr; }
    xcb_connection_t* get() const { return m_connection.get(); }
    xcb_window_t root() const { return m_root; }
    int screenNumber() const { return m_screenNumber; }

    xcb_atom_t atom(const char* name) const;

    // The values of a 32-bit property (CARDINAL, WINDOW, ATOM), at most `max` of them; empty when the
    // window has no such property or it has another format.
    std::vector<uint32_t> values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                 uint32_t max) const;
    // The first of them.
    std::optional<uint32_t> value(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;

private:
    XcbConnection m_connection;
    xcb_window_t m_root = XCB_NONE;
    int m_screenNumber = 0;
    mutable std::mutex m_atomsLock;
    mutable std::unordered_map<std::string, xcb_atom_t> m_atoms;
};

} // namespace Platform
