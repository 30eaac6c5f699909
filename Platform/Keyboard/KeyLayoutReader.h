#pragma once

#include "Platform/Keyboard/KeyboardLayoutSource.h"

#include <cstdint>

struct xkb_keymap;

namespace Platform::KeyLayoutReader {

// One layout (group) of an XKB keymap: its name and the text each key types in it with Control held, as a
// shortcut sees the key; keys that type no printable character are left out. Key codes are XKB's (evdev + 8).
KeyLayout read(xkb_keymap* keymap, uint32_t group);

} // namespace Platform::KeyLayoutReader
