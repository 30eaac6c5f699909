#pragma once

#include "Support/WindowSystemKind.h"

#include "VelmorSystem/SystemPermission.h"

#include <QList>
#include <QString>

namespace Pellorin {

// The texts that explain what this window system lets Pellorin do: true on the one the run works
// through, whichever it is. The window system is one per process; the root model sets it from its
// environment before any window is made.
class SessionTexts {
public:
    static WindowSystemKind kind();
    static void setKind(WindowSystemKind kind);

    // The permissions there is something to say about here: on Wayland nothing sees key presses, so there
    // is no such permission to show.
    static QList<Velmor::SystemPermission> permissions(WindowSystemKind kind);

    // Under "Paste from Other Apps": how programs reach the clipboard here.
    static QString clipboardAccess();
    // What a permission is for, and why it is missing where it is.
    static QString permissionPurpose(Velmor::SystemPermission permission);
    static QString permissionMissing(Velmor::SystemPermission permission);
    // The hint shown once a paste found no way to press keys: what the user can do about it.
    static QString noKeystrokesHint();
    // The welcome tour's permissions page.
    static QString tourPermissions();
    // Under "Hide During Screen Sharing", which no desktop here lets a program honour.
    static QString screenSharingHasNoEffect();
    // The paste stack's panel when it cannot see the user's Ctrl+V.
    static QString stackCannotSeePaste();
};

} // namespace Pellorin
