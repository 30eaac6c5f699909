#pragma once

#include <cstdint>
#include <optional>

namespace Platform::KeySymbols {

// The X keysym (the name XKB gives a key's symbol) of a Qt key code: printable Latin-1 keys and the usual
// function and navigation keys. None for keys we cannot name.
std::optional<uint32_t> forQtKey(int key);

} // namespace Platform::KeySymbols
