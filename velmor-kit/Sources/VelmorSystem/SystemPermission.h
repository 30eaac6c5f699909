#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace Platform {
class PermissionServices;
}

namespace Velmor {

enum class PermissionStatus { granted, denied, notDetermined };

// A system privacy permission the application may need. The name is its identity and the suffix of its
// asked flag in the user defaults.
enum class SystemPermission {
    accessibility,
    postEvents,
    inputMonitoring,
    microphone,
    screenRecording,
    speechRecognition
};

namespace SystemPermissions {

inline constexpr std::array<SystemPermission, 6> allCases{
    SystemPermission::accessibility, SystemPermission::postEvents,      SystemPermission::inputMonitoring,
    SystemPermission::microphone,    SystemPermission::screenRecording, SystemPermission::speechRecognition};

// After a yes-or-no request the user gets this long to answer before the settings page opens.
inline constexpr std::chrono::milliseconds settingsDelay{1500};

QString rawValue(SystemPermission permission);
inline QString id(SystemPermission permission)
{
    return rawValue(permission);
}
std::optional<SystemPermission> fromRawValue(const QString& raw);
QString title(SystemPermission permission);
QString requestedKey(SystemPermission permission);

// Live, never prompts, never cached.
PermissionStatus status(Platform::PermissionServices& services, SystemPermission permission);
bool isGranted(Platform::PermissionServices& services, SystemPermission permission);
bool wasRequested(SystemPermission permission);
void markRequested(SystemPermission permission);

// Asks the system; `done` runs on the GUI thread with whether the permission is granted afterwards,
// unless `context` is gone by then.
void request(Platform::PermissionServices& services, SystemPermission permission, QObject* context,
             std::function<void(bool granted)> done);
// Makes the first request if one is due, logs, and opens the permission's settings page.
void openSettings(Platform::PermissionServices& services, SystemPermission permission);
// Asks or sends the user to the settings page, whichever fits the current state; `done` runs on the GUI
// thread when the sequence is over (unless `context` is gone).
// `services` must outlive the sequence.
void requestOrOpenSettings(Platform::PermissionServices& services, SystemPermission permission,
                           QObject* context, std::function<void()> done,
                           std::chrono::milliseconds delay = settingsDelay);

} // namespace SystemPermissions

inline size_t qHash(SystemPermission permission, size_t seed = 0) noexcept
{
    return ::qHash(SystemPermissions::rawValue(permission), seed);
}

inline size_t qHash(PermissionStatus status, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(status), seed);
}

} // namespace Velmor
