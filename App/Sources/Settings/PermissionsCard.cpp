#include "Settings/PermissionsCard.h"

#include "Support/PasteboardPermission.h"
#include "Settings/PasteboardPermissionRow.h"

#include "VelmorSettingsUI/PermissionRow.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSystem/PermissionsMonitor.h"

#include <QCoreApplication>

namespace Pellorin {

PermissionsCard::PermissionsCard(PasteboardPermission& pasteboardAccess,
                                 Velmor::PermissionsMonitor& permissions,
                                 const std::optional<QString>& footer, QWidget* parent)
    : SettingsCard(std::nullopt, footer, parent)
    , m_permissions(permissions)
    , m_pasteboardAccess(pasteboardAccess)
{
    setObjectName(QStringLiteral("PermissionsCard"));
    addRow(new PasteboardPermissionRow(pasteboardAccess));
    for (const Velmor::SystemPermission permission : permissions.permissions()) {
        auto* row = new Velmor::PermissionRow(permission, why(permission), permissions);
        row->setMissingText(whenMissing(permission));
        addRow(row);
    }

    m_hint = new Velmor::SettingRow(
        tr("No keystrokes here?"),
        tr("X servers such as Xvfb and Xvnc leave XTEST out when started with \u201C-extension XTEST\u201D. "
           "Start the display without that option, and Pellorin pastes by itself again."),
        std::nullopt, nullptr);
    m_hint->setObjectName(QStringLiteral("PermissionsHint"));
    addRow(m_hint);
    connect(&permissions, &Velmor::PermissionsMonitor::statusesChanged, this, &PermissionsCard::refresh);
    refresh();
}

QString PermissionsCard::why(Velmor::SystemPermission permission)
{
    switch (permission) {
    case Velmor::SystemPermission::postEvents:
        return QCoreApplication::translate(
            "Permissions",
            "To paste into other apps. Without it, items are only copied and you press Ctrl+V yourself.");
    case Velmor::SystemPermission::inputMonitoring:
        return QCoreApplication::translate(
            "Permissions", "Optional. Paste Stack notices each Ctrl+V and gets the next item ready.");
    default:
        return {};
    }
}

QString PermissionsCard::whenMissing(Velmor::SystemPermission permission)
{
    switch (permission) {
    case Velmor::SystemPermission::postEvents:
        return QCoreApplication::translate("Permissions",
                                           "This display offers no XTEST extension, so no program can press "
                                           "keys for another. There is nothing to allow.");
    case Velmor::SystemPermission::inputMonitoring:
        return QCoreApplication::translate(
            "Permissions", "This display offers no RECORD extension, so Paste Stack can't see "
                           "Ctrl+V; its panel offers a button for the next item instead.");
    default:
        return {};
    }
}

bool PermissionsCard::showsHint() const
{
    return !m_hint->isHidden();
}

void PermissionsCard::refresh()
{
    using Velmor::SystemPermission;
    const bool hint =
        m_permissions.permissions().contains(SystemPermission::postEvents) &&
        m_permissions.status(SystemPermission::postEvents) != Velmor::PermissionStatus::granted &&
        Velmor::SystemPermissions::wasRequested(SystemPermission::postEvents);
    m_hint->setVisible(hint);
}

void PermissionsCard::showEvent(QShowEvent* event)
{
    SettingsCard::showEvent(event);
    // A permission changed while the card was away is current at once.
    m_permissions.refresh();
    m_pasteboardAccess.refresh();
    refresh();
}

} // namespace Pellorin
