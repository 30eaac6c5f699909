#include "Settings/PermissionsPane.h"

#include "AppModel.h"
#include "Platform/FileManager/FileManager.h"
#include "Windows/PermissionsCard.h"

#include <QCoreApplication>

namespace Pellorin {

PermissionsPane::PermissionsPane(AppModel& model, QWidget* parent)
    : Velmor::SettingsPage(parent)
{
    setObjectName(QStringLiteral("permissionsPane"));
    // The hint row's button shows the program itself, for the user to hand to the system's list.
    m_card = new PermissionsCard(
        model.pasteboardAccess(), model.permissions(),
        QCoreApplication::translate("Settings", "Your clipboard history never leaves this computer."),
        [&model] { model.fileManager().showItem(QCoreApplication::applicationFilePath()); });
    addBlock(m_card);
}

} // namespace Pellorin
