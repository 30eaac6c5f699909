#pragma once

#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSystem/SystemPermission.h"

#include <functional>

namespace Velmor {
class PermissionsMonitor;
class SettingRow;
} // namespace Velmor

namespace Pellorin {

class PasteboardPermission;

// Everything the application needs from the system, with a way to grant each: reading other
// programs' clipboard, posting the paste keystroke, watching key presses, and a hint for when the
// program is missing from the system's list.
class PermissionsCard : public Velmor::SettingsCard {
    Q_OBJECT
public:
    PermissionsCard(PasteboardPermission& pasteboardAccess, Velmor::PermissionsMonitor& permissions,
                    const std::optional<QString>& footer, std::function<void()> showInFileManager,
                    QWidget* parent = nullptr);

    // Why the application asks for a permission; empty for those it does not use.
    static QString why(Velmor::SystemPermission permission);
    // The hint row is shown now.
    bool showsHint() const;
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Velmor::PermissionsMonitor& m_permissions;
    PasteboardPermission& m_pasteboardAccess;
    Velmor::SettingRow* m_hint = nullptr;
};

} // namespace Pellorin
