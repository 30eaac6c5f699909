#pragma once

#include "Composition/DesktopSession.h"

namespace Pellorin {

// An X server's session (and GNOME's Wayland one, whose clipboard reaches other programs through Xwayland
// only): the clipboard by XFixes, keys pressed by XTEST and seen by RECORD, global shortcuts by key grabs,
// the window in front and the screens' windows by the window manager's EWMH properties.
class X11Session final : public DesktopSession {
protected:
    void addWindowSystemParts(ProgramParts& parts) const override;
};

} // namespace Pellorin
