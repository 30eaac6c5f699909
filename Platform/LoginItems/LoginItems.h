#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace Platform {

// The system's record of whether the application starts when the user logs in.
class LoginItems {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItems() = default;

    virtual Status status() = 0;
    // Each answers the reason when it failed.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
    virtual void openSystemSettings() = 0;
};

} // namespace Platform
