#pragma once

#include "PellorinPaste/PasteKeystroke.h"
#include "Platform/Keyboard/KeyCode.h"

#include <memory>

namespace Platform {
class KeyEventPoster;
class Pasteboard;
class Workspace;
} // namespace Platform

// Posts the synthetic keystroke that makes the application in front paste what the pasteboard writer
// has just written: Ctrl+V, or a terminal's own. GUI thread only.
namespace Pellorin {
class KeyboardLayout;
}

namespace Pellorin::KeystrokeSender {

// Releases the modifiers the user still holds, then presses and releases Control with the key of
// "v" in the current layout, so the target sees exactly Ctrl+V. Whether it arrives depends on the
// access to post events, which the caller checks beforehand.
void sendPaste(Platform::KeyEventPoster& poster, KeyboardLayout& layout);
// The same for the given keystroke: Shift+Insert, or Control+Shift with the key of "v".
void sendPaste(Platform::KeyEventPoster& poster, KeyboardLayout& layout, PasteKeystroke keystroke);

// The keystroke the application in front pastes with, by the paste-key table (PasteKeys): a terminal
// emulator, Emacs or gvim is given Shift+Insert once the pasteboard has offered its latest write as the
// primary selection too, a terminal Control+Shift+V when that failed, every other program Control+V.
PasteKeystroke keystrokeForFront(Platform::Workspace& workspace, Platform::Pasteboard& pasteboard);

// keystrokeForFront() and sendPaste() with it.
void sendPasteToFront(Platform::KeyEventPoster& poster, KeyboardLayout& layout,
                      Platform::Workspace& workspace, Platform::Pasteboard& pasteboard);

// The key code of "v" in the current layout, looked up on each call.
Platform::KeyCode pasteKeyCode(KeyboardLayout& layout);

} // namespace Pellorin::KeystrokeSender
