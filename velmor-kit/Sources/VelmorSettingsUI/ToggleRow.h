#pragma once

#include "VelmorSettingsUI/SettingRow.h"

namespace Velmor {

class SettingsSwitch;

// A setting row whose control is a switch. The row shows what it is told (setOn) and reports the user's
// flips (toggled); the owner of the setting decides what a flip does and tells the row the result.
class ToggleRow : public SettingRow {
    Q_OBJECT
public:
    ToggleRow(const QString& title, const std::optional<QString>& subtitle, bool isOn,
              QWidget* parent = nullptr);

    bool isOn() const;
    // Shows the value without reporting it as the user's flip.
    void setOn(bool on);
    SettingsSwitch* toggle() const { return m_switch; }

signals:
    void toggled(bool on);

private:
    SettingsSwitch* m_switch = nullptr;
};

} // namespace Velmor
