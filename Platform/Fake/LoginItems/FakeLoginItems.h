/*
 * Plays the system's login item registration: the status moves only when a register or unregister
 * call succeeds, and preset errors make those calls fail.
 */
#pragma once

#include "Platform/LoginItems/LoginItems.h"

namespace Platform {

class FakeLoginItems : public LoginItems {
public:
    Status current = Status::notRegistered;
    // What a successful registration leads to (enabled, or requiresApproval).
    Status afterRegister = Status::enabled;
    std::optional<QString> registerError;
    std::optional<QString> unregisterError;
    int registerCalls = 0;
    int unregisterCalls = 0;
    int settingsOpened = 0;

    Status status() override { return current; }
    std::optional<QString> registerItem() override
    {
        ++registerCalls;
        // A failed attempt is counted but leaves the status as it was.
        if (registerError)
            return registerError;
        // No error does not mean enabled: with afterRegister at requiresApproval, callers learn
        // that only from status().
        current = afterRegister;
        return std::nullopt;
    }
    std::optional<QString> unregisterItem() override
    {
        ++unregisterCalls;
        if (unregisterError)
            return unregisterError;
        current = Status::notRegistered;
        return std::nullopt;
    }
    void openSystemSettings() override { ++settingsOpened; }
};

} // namespace Platform
