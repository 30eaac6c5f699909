#pragma once

#include "Platform/Keyboard/KeyEventPoster.h"
#include "Platform/Wayland/Keyboard/WaylandKeymap.h"

#include <cstdint>
#include <memory>
#include <vector>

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

    // A press or release with the modifiers it leaves, held until flush() sends them all at once.
    struct QueuedKey {
        uint32_t key = 0;
        uint32_t state = 0;
        uint32_t depressed = 0;
        uint32_t latched = 0;
        uint32_t locked = 0;
        uint32_t group = 0;
    };

    std::shared_ptr<WaylandConnection> m_connection;
    WaylandKeymap m_keymap;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    xkb_state* m_state = nullptr;
    std::vector<QueuedKey> m_queued;
};

} // namespace Platform
