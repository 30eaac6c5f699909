#pragma once

#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSystem/SystemPermission.h"

namespace Velmor {
class PermissionsMonitor;
class SettingRow;
} // namespace Velmor

namespace Pellorin {

class PasteboardPermission;

// Everything the application needs from the desktop and whether it has it: reading other programs'
// clipboard, sending the paste keystroke (the X server's XTEST extension) and seeing key presses (its
// RECORD extension). An X server offers or lacks an extension; nobody can grant one, so a missing one is
// explained rather than asked for, and a hint shows once a paste found it missing.
class PermissionsCard : public Velmor::SettingsCard {
    Q_OBJECT
public:
    PermissionsCard(PasteboardPermission& pasteboardAccess, Velmor::PermissionsMonitor& permissions,
                    const std::optional<QString>& footer, QWidget* parent = nullptr);

    // Why the application asks for a permission; empty for those it does not use.
    static QString why(Velmor::SystemPermission permission);
    // What the desktop lacks when a permission is not there; empty for those the application does not use.
    static QString whenMissing(Velmor::SystemPermission permission);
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
