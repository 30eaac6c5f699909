#pragma once

namespace Pellorin {

// A file layer over SQLite's default one that writes each frame of a write-ahead log with one system
// call instead of two. SQLite writes a frame as its 24-byte header and then its page, always back to
// back; this layer holds the header until the page follows and writes both at once. Anything else that
// reaches a file while a header is held (which SQLite never does) writes the header first. Every other
// call, and every other file, goes to the default layer unchanged.
class FrameJoiningVfs {
public:
    // The name under which the layer is registered with SQLite (registered on first use).
    static const char* name();
};

} // namespace Pellorin
