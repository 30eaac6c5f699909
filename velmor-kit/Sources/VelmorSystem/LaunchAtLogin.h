#pragma once

#include <QString>

namespace Platform {
class LoginItems;
}

namespace Velmor {

// Starting the application at login. The system keeps the state, so every read is live. GUI thread only.
namespace LaunchAtLogin {

bool isEnabled(Platform::LoginItems& items);
bool needsApproval(Platform::LoginItems& items);
// Switches the login item when the wanted state differs and answers the state the system then reports.
// A failure is logged, never passed on.
bool setEnabled(Platform::LoginItems& items, bool enabled);
// Applies the default once per user (remembered under `key` in the user defaults) and answers the state.
bool applyDefaultOnce(Platform::LoginItems& items, bool enabledByDefault, const QString& key);
void openSystemSettings(Platform::LoginItems& items);

} // namespace LaunchAtLogin

} // namespace Velmor
