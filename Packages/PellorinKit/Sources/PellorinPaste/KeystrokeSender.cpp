#include "PellorinPaste/KeystrokeSender.h"

#include "PellorinCore/Log.h"
#include "PellorinPaste/KeyboardLayout.h"
#include "Platform/Keyboard/KeyEventPoster.h"

namespace Pellorin::KeystrokeSender {

namespace {

std::shared_ptr<Platform::KeyEventPoster>& sharedPoster()
{
    static std::shared_ptr<Platform::KeyEventPoster> poster;
    return poster;
}

} // namespace

Platform::KeyCode pasteKeyCode()
{
    return KeyboardLayout::keyCode(QStringLiteral("v"));
}

void sendPaste()
{
    const Platform::KeyCode v = pasteKeyCode();
    Platform::KeyEventPoster* poster = sharedPoster().get();
    if (!poster)
        return;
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

void setKeyEventPoster(std::shared_ptr<Platform::KeyEventPoster> poster)
{
    sharedPoster() = std::move(poster);
}

} // namespace Pellorin::KeystrokeSender
