/*
 * Puts a SettingsSwitch into a SettingRow and passes the user's clicks on as toggled.
 */
#include "VelmorSettingsUI/ToggleRow.h"

#include "VelmorSettingsUI/SettingsSwitch.h"

#include <QSignalBlocker>

namespace Velmor {

namespace {
SettingsSwitch* makeSwitch(const QString& title, bool on)
{
    auto* toggle = new SettingsSwitch;
    toggle->setChecked(on);
    toggle->setAccessibleName(title);
    return toggle;
}
} // namespace

ToggleRow::ToggleRow(const QString& title, const std::optional<QString>& subtitle, bool isOn, QWidget* parent)
    : SettingRow(title, subtitle, std::nullopt, makeSwitch(title, isOn), parent)
{
    setObjectName(QStringLiteral("ToggleRow"));
    m_switch = static_cast<SettingsSwitch*>(control());
    // clicked is not emitted by setChecked, so only an actual click is reported.
    connect(m_switch, &SettingsSwitch::clicked, this, &ToggleRow::toggled);
}

bool ToggleRow::isOn() const
{
    return m_switch->isChecked();
}

void ToggleRow::setOn(bool on)
{
    // Keeps the switch's own toggled signal from reaching anyone connected to it directly through
    // toggle().
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(on);
}

} // namespace Velmor
