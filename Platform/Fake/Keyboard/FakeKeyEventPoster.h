#pragma once

#include "Platform/Keyboard/KeyEventPoster.h"

namespace Platform {

// Records what was posted; the held modifiers and the keys of Control, Shift and Insert are set by the test.
class FakeKeyEventPoster : public KeyEventPoster {
public:
    struct Event {
        KeyCode keyCode = 0;
        bool press = false;
        bool operator==(const Event&) const = default;
    };

    std::vector<KeyCode> heldModifierKeys() override { return held; }
    std::optional<KeyCode> controlKeyCode() override { return control; }
    std::optional<KeyCode> shiftKeyCode() override { return shift; }
    std::optional<KeyCode> insertKeyCode() override { return insert; }
    bool postKey(KeyCode keyCode, bool press) override
    {
        if (!canPost)
            return false;
        posted.push_back({keyCode, press});
        return true;
    }
    void flush() override { ++flushes; }

    std::vector<KeyCode> held;
    std::optional<KeyCode> control = KeyCode(37);
    std::optional<KeyCode> shift = KeyCode(50);
    std::optional<KeyCode> insert = KeyCode(118);
    bool canPost = true;
    std::vector<Event> posted;
    int flushes = 0;
};

} // namespace Platform
