#pragma once

#include "Platform/Keyboard/KeyboardLayoutSource.h"
#include "Platform/Wayland/Keyboard/WaylandKeymap.h"

#include <memory>

namespace Platform {

class WaylandConnection;

// The layouts of the keymap our virtual keyboard types with, first one first. Wayland tells no program
// other than the focused one which layout is active, so a switch is never reported.
class WaylandKeyboardLayoutSource : public KeyboardLayoutSource {
    Q_OBJECT
public:
    // The compositor's keymap comes through the connection (none: through a short-lived connection of its
    // own), so that the key codes it reports are the ones the virtual keyboard types with.
    explicit WaylandKeyboardLayoutSource(const std::shared_ptr<WaylandConnection>& connection = nullptr,
                                         QObject* parent = nullptr);

    std::vector<KeyLayout> candidateLayouts() override { return m_keymap.layouts(); }

private:
    WaylandKeymap m_keymap;
};

} // namespace Platform
