/*
 * Holds the last status read for each listed permission and signals when a reading differs.
 * Readings come from construction, from the application becoming active, from explicit calls and
 * from a polling timer. Each of them goes through refresh(), which alone writes the held statuses.
 * A request leads into the timer when the permission is still not granted afterwards.
 */
#include "VelmorSystem/PermissionsMonitor.h"

#include <QGuiApplication>
#include <QTimer>

namespace Velmor {

PermissionsMonitor::PermissionsMonitor(Platform::PermissionServices& services,
                                       QList<SystemPermission> permissions, QObject* parent)
    : PermissionsMonitor(services, std::move(permissions), Timing{}, parent)
{
}

PermissionsMonitor::PermissionsMonitor(Platform::PermissionServices& services,
                                       QList<SystemPermission> permissions, Timing timing, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_permissions(std::move(permissions))
    , m_timing(timing)
{
    // Nobody can be connected yet when this first reading signals, so a view has to read the
    // statuses itself after construction.
    refresh();
    // The user grants permissions in another program; coming back to ours is when they may have changed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

void PermissionsMonitor::refresh()
{
    bool changed = false;
    for (SystemPermission permission : m_permissions) {
        const PermissionStatus live = SystemPermissions::status(m_services, permission);
        const auto held = m_statuses.constFind(permission);
        if (held != m_statuses.constEnd() && *held == live)
            continue;
        m_statuses.insert(permission, live);
        changed = true;
    }
    // One signal after the loop lets slots see the whole list updated, however many statuses
    // changed.
    if (changed)
        emit statusesChanged();
}

PermissionStatus PermissionsMonitor::status(SystemPermission permission) const
{
    const auto held = m_statuses.constFind(permission);
    return held != m_statuses.constEnd() ? *held : SystemPermissions::status(m_services, permission);
}

bool PermissionsMonitor::isGranted(SystemPermission permission) const
{
    return status(permission) == PermissionStatus::granted;
}

QList<SystemPermission> PermissionsMonitor::missing() const
{
    QList<SystemPermission> result;
    for (SystemPermission permission : m_permissions) {
        if (status(permission) != PermissionStatus::granted)
            result.append(permission);
    }
    return result;
}

void PermissionsMonitor::requestOrOpenSettings(SystemPermission permission)
{
    // The sequence keeps going even if the monitor is released meanwhile; its last steps then do nothing.
    SystemPermissions::requestOrOpenSettings(
        m_services, permission, this,
        [this, permission] {
            refresh();
            // For a permission outside the list, status() reads live here, since refresh() covers
            // the listed ones only.
            if (status(permission) != PermissionStatus::granted)
                watch(permission);
        },
        m_timing.settingsDelay);
}

void PermissionsMonitor::watch(std::optional<SystemPermission> until)
{
    // A new watch replaces the running one. It may be started from a slot that the old timer's own
    // timeout led to, so that timer is deleted later rather than during its signal.
    if (m_pollTask) {
        m_pollTask->stop();
        m_pollTask->deleteLater();
    }
    m_checks = 0;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(m_timing.watchInterval);
    connect(timer, &QTimer::timeout, this, [this, timer, until] {
        if (timer != m_pollTask)
            return;
        checkOnce(until);
    });
    m_pollTask = timer;
    // The first check comes one full interval from now, not at once.
    timer->start();
}

bool PermissionsMonitor::isWatching() const
{
    // A finished watch leaves its stopped timer in place, so the pointer alone does not tell.
    return m_pollTask && m_pollTask->isActive();
}

void PermissionsMonitor::checkOnce(std::optional<SystemPermission> until)
{
    refresh();
    // Without a target the watch waits for the whole list; an empty list is therefore done at the
    // first check.
    const bool done = until ? status(*until) == PermissionStatus::granted : missing().isEmpty();
    ++m_checks;
    // With the default timing, 180 checks one second apart end the watch after about three
    // minutes.
    if (done || m_checks >= m_timing.watchChecks)
        m_pollTask->stop();
}

} // namespace Velmor
