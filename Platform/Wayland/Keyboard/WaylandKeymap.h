#pragma once

#include "Platform/Keyboard/KeyCode.h"
#include "Platform/Keyboard/KeyboardLayoutSource.h"

#include <QByteArray>

#include <optional>
#include <vector>

struct xkb_context;
struct xkb_keymap;

namespace Platform {

// The user's keyboard layout as an XKB keymap: the compositor's own keymap for the seat's keyboard where
// it sent one, else built by xkbcommon from the layout names the desktop exports (XKB_DEFAULT_LAYOUT,
// _VARIANT, _MODEL, _OPTIONS, as wlroots compositors read them; the system's default layout without them).
// Our virtual keyboard types with this keymap and the paste's key codes are looked up in it, so the two
// always agree. Key codes are XKB's (evdev + 8), as on X11.
class WaylandKeymap {
public:
    // `compositorKeymap`: the compositor's keymap in text form (WaylandConnection::keyboardKeymap()).
    explicit WaylandKeymap(const QByteArray& compositorKeymap = {});
    ~WaylandKeymap();
    WaylandKeymap(const WaylandKeymap&) = delete;
    WaylandKeymap& operator=(const WaylandKeymap&) = delete;

    bool isValid() const { return m_keymap != nullptr; }
    xkb_keymap* keymap() const { return m_keymap; }
    // The keymap in the text form a compositor takes, with its terminating zero byte.
    QByteArray text() const;
    // The layouts, in keymap order (the first is the one the keyboard starts in).
    std::vector<KeyLayout> layouts() const;
    // The first key whose plain symbol is the keysym; absent when none is.
    std::optional<KeyCode> keyFor(uint32_t keysym) const;

private:
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
};

} // namespace Platform
