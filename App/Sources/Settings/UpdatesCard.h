#pragma once

#include "VelmorSettingsUI/SettingsCard.h"

namespace Velmor {
class PillButton;
class ToggleRow;
class Updates;
} // namespace Velmor

namespace Pellorin {

// The About pane's update controls: the automatic-checks switch and "Check for Updates…" beside the
// running version. Shown only when the build has an update feed.
class UpdatesCard : public Velmor::SettingsCard {
    Q_OBJECT
public:
    explicit UpdatesCard(Velmor::Updates& updates, QWidget* parent = nullptr);

    Velmor::ToggleRow* automaticChecksRow() const { return m_automaticChecks; }
    Velmor::PillButton* checkForUpdatesButton() const { return m_checkForUpdates; }

private:
    Velmor::ToggleRow* m_automaticChecks = nullptr;
    Velmor::PillButton* m_checkForUpdates = nullptr;
};

} // namespace Pellorin
