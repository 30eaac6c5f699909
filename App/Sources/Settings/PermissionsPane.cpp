#include "Settings/PermissionsPane.h"

#include "Model/AppModel.h"
#include "Platform/FileManager/FileManager.h"
#include "Settings/PermissionsCard.h"

#include <QCoreApplication>

namespace Pellorin {

PermissionsPane::PermissionsPane(AppModel& model, QWidget* parent)
    : Velmor::SettingsPage(parent)
{
    setObjectName(QStringLiteral("permissionsPane"));
    m_card = new PermissionsCard(
        model.pasteboardAccess(), model.permissions(),
        QCoreApplication::translate("Settings", "Your clipboard history never leaves this computer."));
    addBlock(m_card);
}

} // namespace Pellorin
