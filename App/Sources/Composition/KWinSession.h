#pragma once

#include "Composition/WaylandSession.h"

namespace Pellorin {

// KWin on Wayland: the services are the wlroots session's, over the same connection, which binds KWin's
// own window list where wlroots' is missing and finds no virtual keyboard; only the texts differ, for what
// KWin allows.
class KWinSession final : public WaylandSession {
public:
    using WaylandSession::WaylandSession;

protected:
    WindowSystemKind kind() const override { return WindowSystemKind::kwin; }
};

} // namespace Pellorin
