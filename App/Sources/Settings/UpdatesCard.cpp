/*
 * Builds a settings card with an automatic-checks switch and a button that starts an update check
 * beside the version line. Both controls call straight into the Updates object, captured by
 * reference, so it must outlive the card.
 */
#include "Settings/UpdatesCard.h"

#include "Settings/AppInfo.h"

#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/ToggleRow.h"
#include "VelmorUpdates/Updates.h"

namespace Pellorin {

UpdatesCard::UpdatesCard(Velmor::Updates& updates, QWidget* parent)
    : SettingsCard(std::nullopt, std::nullopt, parent)
{
    setObjectName(QStringLiteral("UpdatesCard"));
    // The switch shows the setting as it was when the pane appeared and from then on only its own flips.
    m_automaticChecks = new Velmor::ToggleRow(Velmor::Updates::settingsTitle(),
                                              Velmor::Updates::settingsHint(), updates.automaticallyChecks());
    m_checkForUpdates = new Velmor::PillButton(Velmor::Updates::menuTitle(), false);
    addRow(m_automaticChecks);
    addRow(new Velmor::SettingRow(AppInfo::versionLine(), std::nullopt, std::nullopt, m_checkForUpdates));
    connect(m_automaticChecks, &Velmor::ToggleRow::toggled, this, [this, &updates](bool on) {
        updates.setAutomaticallyChecks(on);
        // Set from the flip itself, not read back from the updater, so the row and the setting are
        // told the same value.
        m_automaticChecks->setOn(on);
    });
    connect(m_checkForUpdates, &QPushButton::clicked, this, [&updates] { updates.checkForUpdates(); });
}

} // namespace Pellorin
