#pragma once

#include "Platform/Keyboard/KeyCode.h"

#include <optional>
#include <vector>

namespace Platform {

// Posts synthetic key presses and releases that reach the focused window as if typed. Used on the
// GUI thread.
class KeyEventPoster {
public:
    virtual ~KeyEventPoster() = default;

    // The modifier keys (Shift, Control, Alt, Super and the like) that are down right now.
    virtual std::vector<KeyCode> heldModifierKeys() = 0;
    // The key that produces Control; absent when the keymap has none or the keyboard can't be read.
    virtual std::optional<KeyCode> controlKeyCode() = 0;
    // The keys of Shift and of Insert, for the keystroke terminals paste with; absent where the keymap
    // has none.
    virtual std::optional<KeyCode> shiftKeyCode() { return std::nullopt; }
    virtual std::optional<KeyCode> insertKeyCode() { return std::nullopt; }
    // Queues one press or release; false when it cannot be posted.
    virtual bool postKey(KeyCode keyCode, bool press) = 0;
    // Hands the queued events over and returns once the system has taken them.
    virtual void flush() = 0;
};

} // namespace Platform
