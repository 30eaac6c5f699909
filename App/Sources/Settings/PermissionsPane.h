#pragma once

#include "VelmorSettingsUI/SettingsPage.h"

namespace Pellorin {

class AppModel;
class PermissionsCard;

// What the application needs from the system and a way to grant each.
class PermissionsPane : public Velmor::SettingsPage {
    Q_OBJECT
public:
    explicit PermissionsPane(AppModel& model, QWidget* parent = nullptr);

    PermissionsCard* card() const { return m_card; }

private:
    PermissionsCard* m_card = nullptr;
};

} // namespace Pellorin
