/*
 * Reads and changes the login item's state through LoginItems, whose status is asked anew each
 * time rather than cached here.
 */
#include "VelmorSystem/LaunchAtLogin.h"

#include "VelmorDiagnostics/Log.h"
#include "VelmorSystem/UserDefaults.h"

#include "Platform/LoginItems/LoginItems.h"

namespace Velmor::LaunchAtLogin {

namespace {
using Platform::LoginItems;
} // namespace

bool isEnabled(LoginItems& items)
{
    return items.status() == LoginItems::Status::enabled;
}

bool needsApproval(LoginItems& items)
{
    return items.status() == LoginItems::Status::requiresApproval;
}

bool setEnabled(LoginItems& items, bool enabled)
{
    if (isEnabled(items) == enabled)
        return enabled;
    const std::optional<QString> failure = enabled ? items.registerItem() : items.unregisterItem();
    if (failure)
        Log::warn(QStringLiteral("Автозапуск: ") + *failure);
    // The status decides the result, not the request: an item left at requiresApproval gives false
    // even when registering reported no failure.
    return isEnabled(items);
}

bool applyDefaultOnce(LoginItems& items, bool enabledByDefault, const QString& key)
{
    if (!UserDefaults::boolForKey(key)) {
        // Set before the attempt and whatever the default is, so later calls leave the user's own
        // choice alone.
        UserDefaults::setBool(true, key);
        if (enabledByDefault)
            setEnabled(items, true);
    }
    return isEnabled(items);
}

void openSystemSettings(LoginItems& items)
{
    items.openSystemSettings();
}

} // namespace Velmor::LaunchAtLogin
