#pragma once

namespace Platform {

// Whether this program may post synthetic key events, and whether it may observe the user's key
// presses system-wide. Asking never prompts; requesting may, where the system has a way to.
class KeyboardEventAccess {
public:
    virtual ~KeyboardEventAccess() = default;

    virtual bool canPostEvents() = 0;
    virtual bool canListenToEvents() = 0;

    // Ask the system to grant the access; answers whether it is granted afterwards.
    virtual bool requestPostEvents() = 0;
    virtual bool requestListenToEvents() = 0;
};

} // namespace Platform
