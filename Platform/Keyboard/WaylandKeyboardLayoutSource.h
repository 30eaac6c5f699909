#pragma once

#include "Platform/Keyboard/KeyboardLayoutSource.h"
#include "Platform/Keyboard/WaylandKeymap.h"

namespace Platform {

// The layouts of the keymap our virtual keyboard types with, first one first. Wayland tells no program
// other than the focused one which layout is active, so a switch is never reported.
class WaylandKeyboardLayoutSource : public KeyboardLayoutSource {
    Q_OBJECT
public:
    using KeyboardLayoutSource::KeyboardLayoutSource;

    std::vector<KeyLayout> candidateLayouts() override { return m_keymap.layouts(); }

private:
    WaylandKeymap m_keymap;
};

} // namespace Platform
