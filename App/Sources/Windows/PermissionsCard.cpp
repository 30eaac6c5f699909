/*
 * Puts the clipboard access, the monitored permissions and a hint about the system's list into one
 * card. The rows are made once, in the constructor; afterwards only the hint comes and goes,
 * decided in refresh from the monitor's state. That happens when the monitor reports a change and
 * when the card is shown.
 */
#include "Windows/PermissionsCard.h"

#include "Support/PasteboardPermission.h"
#include "Windows/PasteboardPermissionRow.h"

#include "VelmorSettingsUI/PermissionRow.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSystem/PermissionsMonitor.h"

#include <QCoreApplication>

namespace Pellorin {

PermissionsCard::PermissionsCard(PasteboardPermission& pasteboardAccess,
                                 Velmor::PermissionsMonitor& permissions,
                                 const std::optional<QString>& footer,
                                 std::function<void()> showInFileManager, QWidget* parent)
    : SettingsCard(std::nullopt, footer, parent)
    , m_permissions(permissions)
    , m_pasteboardAccess(pasteboardAccess)
{
    setObjectName(QStringLiteral("PermissionsCard"));
    addRow(new PasteboardPermissionRow(pasteboardAccess));
    for (const Velmor::SystemPermission permission : permissions.permissions())
        addRow(new Velmor::PermissionRow(permission, why(permission), permissions));

    auto* show = new Velmor::PillButton(tr("Show in File Manager"), false);
    show->setObjectName(QStringLiteral("PermissionsShowInFileManager"));
    // The lambda keeps its own copy of the callback; with an empty one the button does nothing.
    connect(show, &QPushButton::clicked, this, [showInFileManager] {
        if (showInFileManager)
            showInFileManager();
    });
    m_hint = new Velmor::SettingRow(
        tr("Not in the list?"), tr("Drag Pellorin from the file manager into it, or press + and choose it."),
        std::nullopt, show);
    m_hint->setObjectName(QStringLiteral("PermissionsHint"));
    addRow(m_hint);
    // Connected only after m_hint is made, because refresh uses it without a null check.
    connect(&permissions, &Velmor::PermissionsMonitor::statusesChanged, this, &PermissionsCard::refresh);
    refresh();
}

// The texts belong to the translation context "Permissions", not to the class; plain tr() would
// look them up elsewhere.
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

// isHidden tells whether the row itself was switched off; isVisible would also be false while the
// card is off screen.
bool PermissionsCard::showsHint() const
{
    return !m_hint->isHidden();
}

void PermissionsCard::refresh()
{
    using Velmor::SystemPermission;
    // Three things must hold: postEvents is monitored, is not granted and was already requested.
    // Before the first request there is no hint, and inputMonitoring has no say.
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
    // Comes last so that it judges by the statuses just read again.
    refresh();
}

} // namespace Pellorin
