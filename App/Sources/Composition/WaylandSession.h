#pragma once

#include "Composition/DesktopSession.h"

#include <memory>

namespace Platform {
class WaylandConnection;
}

namespace Pellorin {

// A Wayland compositor that offers clipboard data-control, such as sway and the other wlroots ones: the
// clipboard, the window in front, the keyboard layouts and a virtual keyboard (where offered) over the
// connection; global shortcuts by the desktop's portal. What Wayland has no protocol for is borrowed from
// X11 (see addWindowSystemParts).
class WaylandSession : public DesktopSession {
public:
    explicit WaylandSession(std::shared_ptr<Platform::WaylandConnection> connection);
    ~WaylandSession() override;

protected:
    void addWindowSystemParts(ProgramParts& parts) const override;
    // What the program's texts say this compositor allows.
    virtual WindowSystemKind kind() const { return WindowSystemKind::wayland; }

private:
    std::shared_ptr<Platform::WaylandConnection> m_connection;
};

} // namespace Pellorin
