#pragma once

#include "VelmorSettingsUI/SettingsPage.h"

namespace Velmor {
class PermissionsMonitor;
} // namespace Velmor

namespace Pellorin {

class PasteboardPermission;
class PermissionsCard;

// What the application needs from the system and a way to grant each.
class PermissionsPane : public Velmor::SettingsPage {
    Q_OBJECT
public:
    PermissionsPane(PasteboardPermission& pasteboardAccess, Velmor::PermissionsMonitor& permissions,
                    QWidget* parent = nullptr);

    PermissionsCard* card() const { return m_card; }

private:
    PermissionsCard* m_card = nullptr;
};

} // namespace Pellorin
