#pragma once

#include "VelmorSettingsUI/SettingsPage.h"

#include <QString>

#include <functional>

class QLabel;

namespace Platform {
class FileManager;
}

namespace Velmor {
class PillButton;
class Updates;
} // namespace Velmor

namespace Pellorin {

class UpdatesCard;

// Which application and version runs; the welcome tour and the release history again; automatic and
// manual update checks where the build has an update feed; the history data and the event log shown in
// the file manager.
class AboutPane : public Velmor::SettingsPage {
    Q_OBJECT
public:
    // `showTour` opens the welcome tour from its first page.
    AboutPane(Velmor::Updates& updates, Platform::FileManager& fileManager, QString dataDirectory,
              std::function<void()> showTour, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    Velmor::PillButton* openGuideButton() const { return m_openGuide; }
    Velmor::PillButton* whatsNewButton() const { return m_whatsNew; }
    // Null when the build has no update feed.
    UpdatesCard* updatesCard() const { return m_updates; }
    Velmor::PillButton* showDataButton() const { return m_showData; }
    Velmor::PillButton* showLogButton() const { return m_showLog; }

private:
    QLabel* m_version = nullptr;
    Velmor::PillButton* m_openGuide = nullptr;
    Velmor::PillButton* m_whatsNew = nullptr;
    UpdatesCard* m_updates = nullptr;
    Velmor::PillButton* m_showData = nullptr;
    Velmor::PillButton* m_showLog = nullptr;
};

} // namespace Pellorin
