#pragma once

#include "VelmorSettingsUI/SettingsPage.h"

#include <optional>

class QVBoxLayout;

namespace Velmor {
class PillButton;
class SettingsCard;
} // namespace Velmor

namespace Pellorin {

class FolderAccess;
class MaintenanceService;

// The folders whose files get previews: the granted ones, each with a way to revoke it, and adding more,
// after which the file items already in the history get their previews and the pane says how many.
class FilePreviewsPane : public Velmor::SettingsPage {
    Q_OBJECT
public:
    FilePreviewsPane(MaintenanceService& maintenance, FolderAccess& access, QWidget* parent = nullptr);

    Velmor::SettingsCard* card() const { return m_card; }
    Velmor::PillButton* addButton() const { return m_add; }
    // The number the last addition made while the pane was shown.
    std::optional<int> added() const { return m_added; }

private:
    void rebuild();
    void addFolders();

    MaintenanceService& m_maintenance;
    FolderAccess& m_access;
    QVBoxLayout* m_holder = nullptr;
    Velmor::SettingsCard* m_card = nullptr;
    Velmor::PillButton* m_add = nullptr;
    std::optional<int> m_added;
};

} // namespace Pellorin
