#pragma once

#include "Platform/Keyboard/KeyEventPoster.h"
#include "Platform/Wayland/Keyboard/WaylandKeymap.h"

#include <memory>

struct xkb_state;
struct zwp_virtual_keyboard_v1;

namespace Platform {

class WaylandConnection;

// Key presses through the compositor's virtual keyboard (zwp_virtual_keyboard_manager_v1), typed with
// the user's keymap. The keyboard is made with the object. Wayland lets no program see which keys the user
// holds, so none are reported held; the modifiers our own presses set are sent along with them.
class WaylandKeyEventPoster : public KeyEventPoster {
public:
    explicit WaylandKeyEventPoster(std::shared_ptr<WaylandConnection> connection);
    ~WaylandKeyEventPoster() override;

    // Whether the compositor offers a virtual keyboard to us.
    bool isAvailable() const;

    std::vector<KeyCode> heldModifierKeys() override { return {}; }
    std::optional<KeyCode> controlKeyCode() override;
    std::optional<KeyCode> shiftKeyCode() override;
    std::optional<KeyCode> insertKeyCode() override;
    // The key that types "v" in the keymap's first layout; 0 when it has none.
    KeyCode pasteKeyCode() const;
    bool postKey(KeyCode keyCode, bool press) override;
    void flush() override;

private:
    bool ensureKeyboard();

    std::shared_ptr<WaylandConnection> m_connection;
    WaylandKeymap m_keymap;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    xkb_state* m_state = nullptr;
};

} // namespace Platform
