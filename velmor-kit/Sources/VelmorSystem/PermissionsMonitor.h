#pragma once

#include "VelmorSystem/SystemPermission.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

class QTimer;

namespace Velmor {

// The statuses of a chosen list of permissions, for the views. Re-read whenever the application becomes
// active; after the user was sent to the settings, checked once a second until the permission is granted
// (at most `Timing::watchChecks` times).
class PermissionsMonitor : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds watchInterval{1000};
        int watchChecks = 180;
        std::chrono::milliseconds settingsDelay = SystemPermissions::settingsDelay;
    };

    // `services` must outlive the monitor.
    PermissionsMonitor(Platform::PermissionServices& services, QList<SystemPermission> permissions,
                       QObject* parent = nullptr);
    PermissionsMonitor(Platform::PermissionServices& services, QList<SystemPermission> permissions,
                       Timing timing, QObject* parent = nullptr);

    const QList<SystemPermission>& permissions() const { return m_permissions; }
    const QHash<SystemPermission, PermissionStatus>& statuses() const { return m_statuses; }

    void refresh();
    // The held status, else the live one (which is not stored).
    PermissionStatus status(SystemPermission permission) const;
    bool isGranted(SystemPermission permission) const;
    QList<SystemPermission> missing() const;
    bool allGranted() const { return missing().isEmpty(); }

    void requestOrOpenSettings(SystemPermission permission);
    void watch(std::optional<SystemPermission> until);
    bool isWatching() const;
    // Checks made by the current (or last) watch.
    int watchCheckCount() const { return m_checks; }

signals:
    void statusesChanged();

private:
    void checkOnce(std::optional<SystemPermission> until);

    Platform::PermissionServices& m_services;
    QList<SystemPermission> m_permissions;
    QHash<SystemPermission, PermissionStatus> m_statuses;
    Timing m_timing;
    QPointer<QTimer> m_pollTask;
    int m_checks = 0;
};

} // namespace Velmor
