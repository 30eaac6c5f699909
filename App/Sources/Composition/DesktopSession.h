#pragma once

#include "Composition/ProgramParts.h"

namespace Pellorin {

// The program's services over one window system's session. Each kind of session (X11Session,
// WaylandSession, KWinSession) builds those of its window system: the clipboard, the keyboard, the window in
// front, the global shortcuts, the screens, presence, permissions and how a toast shows. What every Linux
// desktop offers whatever its window system (autostart, the file manager, sounds, the system's facts, less
// motion, the alert and the beep) is added here, so a new window system is its session type and the
// implementations of its services. WindowSystem::choose picks the session before the application object
// exists; its parts are made once Qt runs, and may be made again (tests do).
class DesktopSession {
public:
    DesktopSession() = default;
    virtual ~DesktopSession() = default;
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Every service the model and the shell take, none missing.
    ProgramParts make() const;

protected:
    virtual void addWindowSystemParts(ProgramParts& parts) const = 0;
};

} // namespace Pellorin
