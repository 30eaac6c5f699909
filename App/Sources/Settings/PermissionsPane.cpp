/*
 * Fills a settings page with one permissions card, passing both permission sources straight
 * through; the page keeps only a pointer to the card and no permission state itself.
 */
#include "Settings/PermissionsPane.h"

#include "Settings/PermissionsCard.h"

#include <QCoreApplication>

namespace Pellorin {

PermissionsPane::PermissionsPane(PasteboardPermission& pasteboardAccess,
                                 Velmor::PermissionsMonitor& permissions, QWidget* parent)
    : Velmor::SettingsPage(parent)
{
    setObjectName(QStringLiteral("permissionsPane"));
    m_card = new PermissionsCard(
        pasteboardAccess, permissions,
        QCoreApplication::translate("Settings", "Your clipboard history never leaves this computer."));
    addBlock(m_card);
}

} // namespace Pellorin
