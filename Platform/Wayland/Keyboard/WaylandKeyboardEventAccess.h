#pragma once

#include "Platform/Keyboard/KeyboardEventAccess.h"

namespace Platform {

// On Wayland a program may type through the virtual keyboard where the compositor offers one, and may
// never watch the user's keys; it learns of a paste from the target's fetch instead, which needs no
// permission. There is nothing to ask for.
class WaylandKeyboardEventAccess : public KeyboardEventAccess {
public:
    WaylandKeyboardEventAccess(bool canType, bool seesFetches)
        : m_canType(canType)
        , m_seesFetches(seesFetches)
    {
    }
    bool canPostEvents() override { return m_canType; }
    bool canListenToEvents() override { return m_seesFetches; }
    bool requestPostEvents() override { return m_canType; }
    bool requestListenToEvents() override { return m_seesFetches; }

private:
    bool m_canType;
    bool m_seesFetches;
};

} // namespace Platform
