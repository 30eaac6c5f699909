#include "VelmorSystem/LaunchAtLogin.h"

#include "VelmorDiagnostics/Log.h"
#include "VelmorSystem/UserDefaults.h"

#include "Platform/LoginItems/LoginItems.h"

namespace Velmor::LaunchAtLogin {

namespace {
using Platform::LoginItems;
} // namespace

bool isEnabled()
{
    return LoginItems::shared().status() == LoginItems::Status::enabled;
}

bool needsApproval()
{
    return LoginItems::shared().status() == LoginItems::Status::requiresApproval;
}

bool setEnabled(bool enabled)
{
    if (isEnabled() == enabled)
        return enabled;
    LoginItems& items = LoginItems::shared();
    const std::optional<QString> failure = enabled ? items.registerItem() : items.unregisterItem();
    if (failure)
        Log::warn(QStringLiteral("Автозапуск: ") + *failure);
    return isEnabled();
}

bool applyDefaultOnce(bool enabledByDefault, const QString& key)
{
    if (!UserDefaults::boolForKey(key)) {
        UserDefaults::setBool(true, key);
        if (enabledByDefault)
            setEnabled(true);
    }
    return isEnabled();
}

void openSystemSettings()
{
    LoginItems::shared().openSystemSettings();
}

} // namespace Velmor::LaunchAtLogin
