#pragma once

namespace Pellorin {

// The window system this run works through, as the composition root picked it. It decides what the
// program can do for the user (read the clipboard, press keys, see key presses) and so what its texts say.
enum class WindowSystemKind {
    // An X server: XTEST presses keys, RECORD sees them.
    x11,
    // A Wayland compositor with clipboard data-control, such as sway and the other wlroots ones: it may
    // offer a virtual keyboard; nothing sees the user's keys.
    wayland,
    // KWin on Wayland: clipboard data-control, and no virtual keyboard for other programs.
    kwin,
};

} // namespace Pellorin
