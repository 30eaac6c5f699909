#pragma once

#include "Platform/Keyboard/KeyCode.h"

#include <QString>

#include <memory>

namespace Platform {
class KeyboardLayoutSource;
}

// Which key produces a character on the user's current keyboard layout while Control is held. The
// synthetic paste, the recognition of the user's own Ctrl+V and the panel's Ctrl+C and Ctrl+A take
// their key codes from here. Answers are cached per character until the user switches layout; when
// no layout gives an answer, the US keyboard's key codes do. GUI thread only.
namespace Pellorin::KeyboardLayout {

// Always answers. Callers pass lower-case letters: an upper-case one never matches a key.
Platform::KeyCode keyCode(const QString& character);

// The layouts to search. Set once by the application; without one every answer comes from the
// fallback table. Replacing the source empties the cache.
void setLayoutSource(std::shared_ptr<Platform::KeyboardLayoutSource> source);

} // namespace Pellorin::KeyboardLayout
