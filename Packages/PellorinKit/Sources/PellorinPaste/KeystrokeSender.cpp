#include "PellorinPaste/KeystrokeSender.h"

#include "PellorinCore/Log.h"
#include "PellorinPaste/KeyboardLayout.h"
#include "Platform/Keyboard/KeyEventPoster.h"

namespace Pellorin::KeystrokeSender {

Platform::KeyCode pasteKeyCode(KeyboardLayout& layout)
{
    return layout.keyCode(QStringLiteral("v"));
}

void sendPaste(Platform::KeyEventPoster& target, KeyboardLayout& layout)
{
    const Platform::KeyCode v = pasteKeyCode(layout);
    Platform::KeyEventPoster* poster = &target;
    const std::optional<Platform::KeyCode> control = poster->controlKeyCode();
    if (!control) {
        // "v" without Control would type a letter into the user's document instead of pasting.
        PellorinLog::paste().error(
            QStringLiteral("Paste keystroke not sent: the keyboard has no Control key"));
        return;
    }
    // A modifier the user still holds (Shift or Alt from the shortcut that opened the panel) would turn
    // the keystroke into another command.
    for (const Platform::KeyCode held : poster->heldModifierKeys())
        poster->postKey(held, false);
    if (poster->postKey(*control, true)) {
        poster->postKey(v, true);
        poster->postKey(v, false);
        poster->postKey(*control, false);
    }
    poster->flush();
}

} // namespace Pellorin::KeystrokeSender
