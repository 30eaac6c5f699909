/*
 * Lists the pasteboard row first, then a row for each permission the monitor reports, and last a
 * hint that appears only in one situation. The hint's visibility is worked out in refresh, which
 * runs at construction, on statusesChanged and whenever the card is shown. Both permission objects
 * are held by reference and must outlive the card.
 */
#include "Settings/PermissionsCard.h"

#include "Support/PasteboardPermission.h"
#include "Support/SessionTexts.h"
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

    m_hint = new Velmor::SettingRow(tr("No keystrokes here?"), SessionTexts::noKeystrokesHint(), std::nullopt,
                                    nullptr);
    m_hint->setObjectName(QStringLiteral("PermissionsHint"));
    addRow(m_hint);
    connect(&permissions, &Velmor::PermissionsMonitor::statusesChanged, this, &PermissionsCard::refresh);
    // Comes after m_hint is created, since refresh uses it without a null check.
    refresh();
}

QString PermissionsCard::why(Velmor::SystemPermission permission)
{
    return SessionTexts::permissionPurpose(permission);
}

QString PermissionsCard::whenMissing(Velmor::SystemPermission permission)
{
    return SessionTexts::permissionMissing(permission);
}

bool PermissionsCard::showsHint() const
{
    // Asks whether the hint itself was hidden. isVisible would also be false while the card's
    // window is not on screen.
    return !m_hint->isHidden();
}

void PermissionsCard::refresh()
{
    using Velmor::SystemPermission;
    // All three must hold: the permission is listed here, is not granted, and was already asked
    // for. Someone who was never asked sees no hint, and neither does someone who granted it.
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
    // The hint also depends on wasRequested, which is not a status, so it is worked out again even
    // if the refreshes above report no change.
    refresh();
}

} // namespace Pellorin
