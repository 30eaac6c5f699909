#pragma once

#include "VelmorSystem/SystemPermission.h"

#include <QWidget>

class QLabel;

namespace Velmor {

class PermissionsMonitor;
class PillButton;

// One system permission: its status symbol, name and why it is needed, and "Allowed" or the button that
// asks for it ("Allow" until it was asked once, "Open Settings" after a refusal). Follows the monitor.
// Where the system has nothing to grant, the owner gives the row a text that says why the permission is
// missing; the row then shows that text in place of the button.
class PermissionRow : public QWidget {
    Q_OBJECT
public:
    PermissionRow(SystemPermission permission, const QString& why, PermissionsMonitor& monitor,
                  QWidget* parent = nullptr);

    SystemPermission permission() const { return m_permission; }
    // The status shown now.
    PermissionStatus status() const { return m_status; }
    PillButton* button() const { return m_button; }
    QLabel* allowedLabel() const { return m_allowed; }
    QLabel* missingLabel() const { return m_missing; }

    // A permission that cannot be asked for: while it is not granted, `text` says why and no button shows.
    void setMissingText(const QString& text);

    void refresh();

private:
    SystemPermission m_permission;
    PermissionsMonitor& m_monitor;
    PermissionStatus m_status = PermissionStatus::notDetermined;
    QLabel* m_symbol = nullptr;
    QLabel* m_allowed = nullptr;
    QLabel* m_missing = nullptr;
    PillButton* m_button = nullptr;
};

} // namespace Velmor
