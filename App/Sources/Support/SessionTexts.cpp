/*
 * Chooses explanatory texts by the window system held in one process-wide value. setKind() writes
 * it and the functions that depend on it read it through kind() at each call, so a string returned
 * earlier keeps its wording after a change. In the switches over the kind, x11 shares its branch
 * with default, so a kind without a case gets the X11 text. permissions() goes by its argument
 * instead, and permissionPurpose() reads the same everywhere.
 */
#include "Support/SessionTexts.h"

#include <QCoreApplication>

namespace Pellorin {

namespace {

// Returns a reference, so that kind() and setKind() work on the same static; it holds x11 until
// setKind() is first called.
WindowSystemKind& current()
{
    static WindowSystemKind kind = WindowSystemKind::x11;
    return kind;
}

// The source text is itself the lookup key within this context, so rewording it at a call site
// loses its translation until the translation files follow.
QString text(const char* source)
{
    return QCoreApplication::translate("SessionTexts", source);
}

} // namespace

WindowSystemKind SessionTexts::kind()
{
    return current();
}

void SessionTexts::setKind(WindowSystemKind kind)
{
    current() = kind;
}

// The kind is a parameter, so the list can be had for a window system other than the current one.
QList<Velmor::SystemPermission> SessionTexts::permissions(WindowSystemKind kind)
{
    if (kind == WindowSystemKind::x11)
        return {Velmor::SystemPermission::postEvents, Velmor::SystemPermission::inputMonitoring};
    return {Velmor::SystemPermission::postEvents};
}

// The wayland and kwin texts name the same protocol and differ only in who offers it, so a change
// to one usually concerns the other.
QString SessionTexts::clipboardAccess()
{
    switch (kind()) {
    case WindowSystemKind::wayland:
        return text("To record what you copy. This compositor lets programs read the clipboard through its "
                    "data-control protocol \u2014 there is nothing to allow.");
    case WindowSystemKind::kwin:
        return text("To record what you copy. KWin lets programs read the clipboard through its "
                    "data-control protocol \u2014 there is nothing to allow.");
    case WindowSystemKind::x11:
    default:
        return text("To record what you copy. On X11 every program may read the clipboard \u2014 there is "
                    "nothing to allow.");
    }
}

// The wording matches permissionExplanation(), but the translation context differs, so each copy
// needs its own translation and an edit has to be made in both.
QString SessionTexts::permissionPurpose(Velmor::SystemPermission permission)
{
    switch (permission) {
    case Velmor::SystemPermission::postEvents:
        return text(
            "To paste into other apps. Without it, items are only copied and you press Ctrl+V yourself.");
    case Velmor::SystemPermission::inputMonitoring:
        return text("Optional. Paste Stack notices each Ctrl+V and gets the next item ready.");
    default:
        return {};
    }
}

// Only the postEvents answer depends on the window system. Its inner switch returns in each
// branch, so control reaches the checks below it only for other permissions.
QString SessionTexts::permissionMissing(Velmor::SystemPermission permission)
{
    if (permission == Velmor::SystemPermission::postEvents) {
        switch (kind()) {
        case WindowSystemKind::wayland:
            return text(
                "This compositor offers no virtual keyboard, so no program can press keys for another. "
                "There is nothing to allow.");
        case WindowSystemKind::kwin:
            return text("KWin lets no program press keys for another, so Pellorin copies the item and you "
                        "press Ctrl+V. There is nothing to allow.");
        case WindowSystemKind::x11:
        default:
            return text("This display offers no XTEST extension, so no program can press keys for another. "
                        "There is nothing to allow.");
        }
    }
    // One wording is enough, because permissions() lists inputMonitoring for x11 alone; asked on
    // another kind, this still answers with the text about the RECORD extension.
    if (permission == Velmor::SystemPermission::inputMonitoring)
        return text("This display offers no RECORD extension, so Paste Stack can't see Ctrl+V; its panel "
                    "offers a button for the next item instead.");
    return {};
}

// The wayland text allows for compositors that do offer a virtual keyboard and names some, while
// the kwin text rules one out. Only the X11 text tells how to get automatic pasting back.
QString SessionTexts::noKeystrokesHint()
{
    switch (kind()) {
    case WindowSystemKind::wayland:
        return text("Pellorin presses keys through the compositor\u2019s virtual keyboard, which sway and "
                    "the other wlroots compositors offer. Without one, press Ctrl+V yourself once an item is "
                    "copied.");
    case WindowSystemKind::kwin:
        return text("KWin offers other programs no virtual keyboard. Press Ctrl+V yourself once an item is "
                    "copied.");
    case WindowSystemKind::x11:
    default:
        return text(
            "X servers such as Xvfb and Xvnc leave XTEST out when started with \u201C-extension "
            "XTEST\u201D. Start the display without that option, and Pellorin pastes by itself again.");
    }
}

// The kwin text leaves the key press to the user, in line with what permissionMissing() says for
// that kind.
QString SessionTexts::tourPermissions()
{
    switch (kind()) {
    case WindowSystemKind::wayland:
        return text(
            "This compositor lets programs read the clipboard, and press keys for you where it offers a "
            "virtual keyboard. Pellorin needs only these \u2014 and the history never leaves this "
            "computer.");
    case WindowSystemKind::kwin:
        return text("KWin lets programs read the clipboard; pasting is a Ctrl+V of yours. Pellorin needs "
                    "only this \u2014 and the history never leaves this computer.");
    case WindowSystemKind::x11:
    default:
        return text(
            "On X11 any app may read the clipboard, and may press keys for you where the X server "
            "allows it. Pellorin needs only these \u2014 and the history never leaves this computer.");
    }
}

// A two-way choice: wayland and kwin share the second text, and so would a kind added later,
// whereas the switches above would give it the X11 text.
QString SessionTexts::screenSharingHasNoEffect()
{
    if (kind() == WindowSystemKind::x11)
        return text("Has no effect on X11: every program may capture any window.");
    return text("Has no effect on Wayland: a shared screen shows every window on it, and no program can "
                "leave its windows out.");
}

// Split in the same way; only the X11 text names a cause, since RECORD is an X extension.
QString SessionTexts::stackCannotSeePaste()
{
    if (kind() == WindowSystemKind::x11)
        return text("Pellorin can't see Ctrl+V here: the display offers no RECORD extension. Paste each item "
                    "with Paste Next.");
    return text("Pellorin can't see this paste here. Paste each item with Paste Next.");
}

} // namespace Pellorin
