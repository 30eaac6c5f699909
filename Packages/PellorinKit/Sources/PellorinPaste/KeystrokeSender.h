#pragma once

#include "Platform/Keyboard/KeyCode.h"

#include <memory>

namespace Platform {
class KeyEventPoster;
}

// Posts the synthetic Ctrl+V that makes the application in front paste what the pasteboard writer
// has just written. GUI thread only.
namespace Pellorin {
class KeyboardLayout;
}

namespace Pellorin::KeystrokeSender {

// Releases the modifiers the user still holds, then presses and releases Control with the key of
// "v" in the current layout, so the target sees exactly Ctrl+V. Whether it arrives depends on the
// access to post events, which the caller checks beforehand.
void sendPaste(Platform::KeyEventPoster& poster, KeyboardLayout& layout);

// The key code of "v" in the current layout, looked up on each call.
Platform::KeyCode pasteKeyCode(KeyboardLayout& layout);

} // namespace Pellorin::KeystrokeSender
