#pragma once

#include <QString>

namespace Velmor {

// Starting the application at login. The system keeps the state, so every read is live. GUI thread only.
namespace LaunchAtLogin {

bool isEnabled();
bool needsApproval();
// Switches the login item when the wanted state differs and answers the state the system then reports.
// A failure is logged, never passed on.
bool setEnabled(bool enabled);
// Applies the default once per user (remembered under `key` in the user defaults) and answers the state.
bool applyDefaultOnce(bool enabledByDefault, const QString& key);
void openSystemSettings();

} // namespace LaunchAtLogin

} // namespace Velmor
