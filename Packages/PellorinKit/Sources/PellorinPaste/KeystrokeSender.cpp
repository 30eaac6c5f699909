/*
 * Turns a paste request into key events: the application in front decides the keystroke, the
 * layout supplies the key of "v" where one is needed, and the poster supplies the other keys and
 * posts them. Control runs from keystrokeForFront() to sendPaste(). Choosing the keystroke can
 * also offer the pasteboard's latest write as the primary selection, so the pasteboard must be
 * written before a paste is requested here.
 */
#include "PellorinPaste/KeystrokeSender.h"

#include "PellorinCore/Log.h"
#include "PellorinPaste/KeyboardLayout.h"
#include "PellorinPaste/PasteKeys.h"
#include "Platform/Keyboard/KeyEventPoster.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Workspace/Workspace.h"

#include <vector>

namespace Pellorin::KeystrokeSender {

Platform::KeyCode pasteKeyCode(KeyboardLayout& layout)
{
    return layout.keyCode(QStringLiteral("v"));
}

void sendPaste(Platform::KeyEventPoster& poster, KeyboardLayout& layout)
{
    sendPaste(poster, layout, PasteKeystroke::controlV);
}

void sendPaste(Platform::KeyEventPoster& poster, KeyboardLayout& layout, PasteKeystroke keystroke)
{
    // Keys to hold down, in the order they are pressed. All keys are resolved before anything is
    // posted, so a return for a missing one leaves the keyboard state untouched.
    std::vector<Platform::KeyCode> modifiers;
    Platform::KeyCode key = 0;
    const auto require = [&](std::optional<Platform::KeyCode> code, const char* what) {
        if (!code) {
            // The key alone would type into the user's document instead of pasting.
            PellorinLog::paste().error(QStringLiteral("Paste keystroke not sent: the keyboard has no %1 key")
                                           .arg(QLatin1String(what)));
            return false;
        }
        modifiers.push_back(*code);
        return true;
    };
    switch (keystroke) {
    case PasteKeystroke::controlV:
        if (!require(poster.controlKeyCode(), "Control"))
            return;
        key = pasteKeyCode(layout);
        break;
    case PasteKeystroke::controlShiftV:
        if (!require(poster.controlKeyCode(), "Control") || !require(poster.shiftKeyCode(), "Shift"))
            return;
        key = pasteKeyCode(layout);
        break;
    case PasteKeystroke::shiftInsert: {
        // Insert is looked up without require(), which would add it to the modifiers and hold it
        // down.
        const std::optional<Platform::KeyCode> insert = poster.insertKeyCode();
        if (!insert) {
            PellorinLog::paste().error(
                QStringLiteral("Paste keystroke not sent: the keyboard has no Insert key"));
            return;
        }
        if (!require(poster.shiftKeyCode(), "Shift"))
            return;
        key = *insert;
        break;
    }
    }
    // A modifier the user still holds (Shift or Alt from the shortcut that opened the panel) would turn
    // the keystroke into another command.
    for (const Platform::KeyCode held : poster.heldModifierKeys())
        poster.postKey(held, false);
    // Counts the modifiers that went down. With Control and Shift, a failed Shift leaves the count
    // at 1: the key is skipped and only Control is released below.
    std::size_t pressed = 0;
    while (pressed < modifiers.size() && poster.postKey(modifiers[pressed], true))
        ++pressed;
    if (pressed == modifiers.size()) {
        poster.postKey(key, true);
        poster.postKey(key, false);
    }
    // Runs after a failed press too, last pressed first, so each modifier pressed here gets its
    // release.
    while (pressed > 0)
        poster.postKey(modifiers[--pressed], false);
    poster.flush();
}

PasteKeystroke keystrokeForFront(Platform::Workspace& workspace, Platform::Pasteboard& pasteboard)
{
    const std::optional<Platform::RunningApplication> front = workspace.frontmostApplication();
    if (!front)
        return PasteKeystroke::controlV;
    // Offered as the primary selection only for a program that pastes from there.
    if (PasteKeys::keystrokeFor(*front, true) == PasteKeystroke::controlV)
        return PasteKeystroke::controlV;
    // The answer selects the keystroke of the matching row: for a terminal, true gives
    // Shift+Insert and false Ctrl+Shift+V, while Emacs and gvim get Shift+Insert either way.
    const bool primaryIsSet = pasteboard.offerWrittenAsPrimary();
    const PasteKeystroke keystroke = PasteKeys::keystrokeFor(*front, primaryIsSet);
    if (!primaryIsSet)
        PellorinLog::paste().info(
            QStringLiteral("Pasting into %1 with %2: the primary selection could not be set")
                .arg(front->localizedName.value_or(
                         front->bundleIdentifier.value_or(QStringLiteral("a program"))),
                     keystroke == PasteKeystroke::controlShiftV ? QStringLiteral("Ctrl+Shift+V")
                                                                : QStringLiteral("Shift+Insert")));
    return keystroke;
}

void sendPasteToFront(Platform::KeyEventPoster& poster, KeyboardLayout& layout,
                      Platform::Workspace& workspace, Platform::Pasteboard& pasteboard)
{
    // The argument is evaluated before sendPaste() starts, so the primary selection is offered
    // before the first key event.
    sendPaste(poster, layout, keystrokeForFront(workspace, pasteboard));
}

} // namespace Pellorin::KeystrokeSender
