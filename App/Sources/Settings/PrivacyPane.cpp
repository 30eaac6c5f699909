/*
 * Builds the page as one card with three switches, each tied both ways to the object that holds
 * its value: the first to the capture service, the other two to the settings. A click goes through
 * the row's toggled signal to a setter; a change made elsewhere comes back through the owner's
 * signal, and the row then reads the value anew. Each connection names its receiver as context, so
 * it ends when either side is destroyed.
 */
#include "Settings/PrivacyPane.h"

#include "Support/AppSettings.h"
#include "Support/SettingTable.h"
#include "Support/SessionTexts.h"
#include "Services/CaptureService.h"

#include "VelmorSettingsUI/RowHint.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsPage.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/ToggleRow.h"

#include <QCoreApplication>

namespace Pellorin::PrivacyPane {

namespace {
QString text(const char* source)
{
    return QCoreApplication::translate("Settings", source);
}
} // namespace

Velmor::SettingsPage* make(AppSettings& settings, CaptureService& capture)
{
    auto* card = new Velmor::SettingsCard(
        std::nullopt, text("Passwords that password managers mark as hidden are never recorded."));

    // Not a stored setting: the capture service's own state, which the tray menu flips too.
    auto* pause = new Velmor::ToggleRow(text("Pause Recording"),
                                        text("Nothing you copy is saved while paused."), capture.isPaused());
    pause->setObjectName(QStringLiteral("PauseRecordingRow"));
    QObject::connect(pause, &Velmor::ToggleRow::toggled, &capture,
                     [&capture](bool on) { capture.setPaused(on); });
    // The row asks the service again instead of relying on a value sent with the signal, so it
    // shows the state that really holds.
    QObject::connect(&capture, &CaptureService::pausedChanged, pause,
                     [pause, &capture] { pause->setOn(capture.isPaused()); });
    card->addRow(pause);

    // The title comes from the setting's declaration, which the settings search reads as well, so
    // both show the same wording.
    auto* sharing = new Velmor::ToggleRow(
        SettingLabels::title(Setting::hideDuringScreenSharing),
        text("The panel, preview and Paste Stack are invisible in screen sharing and recordings."),
        settings.hideDuringScreenSharing());
    sharing->setObjectName(QStringLiteral("HideDuringScreenSharingRow"));
    // X11 lets any client read any window's pixels, and a Wayland compositor shares what the user picks;
    // the choice is kept for desktops that can honour it.
    auto* noEffect = new Velmor::RowHint(SessionTexts::screenSharingHasNoEffect(),
                                         Velmor::SettingsStyle::orange(sharing->palette()));
    noEffect->setObjectName(QStringLiteral("ScreenSharingNoEffectHint"));
    // The hint sits in this row's own text column, so it clearly belongs to this switch and not to
    // the whole card.
    sharing->addToTextColumn(noEffect);
    QObject::connect(sharing, &Velmor::ToggleRow::toggled, &settings,
                     [&settings](bool on) { settings.setHideDuringScreenSharing(on); });
    QObject::connect(&settings, &AppSettings::hideDuringScreenSharingChanged, sharing,
                     [sharing, &settings] { sharing->setOn(settings.hideDuringScreenSharing()); });
    card->addRow(sharing);

    auto* backups = new Velmor::ToggleRow(SettingLabels::title(Setting::excludeHistoryFromBackups),
                                          text("Keep the clipboard history out of backups."),
                                          settings.excludeHistoryFromBackups());
    backups->setObjectName(QStringLiteral("ExcludeFromBackupsRow"));
    QObject::connect(backups, &Velmor::ToggleRow::toggled, &settings,
                     [&settings](bool on) { settings.setExcludeHistoryFromBackups(on); });
    QObject::connect(&settings, &AppSettings::excludeHistoryFromBackupsChanged, backups,
                     [backups, &settings] { backups->setOn(settings.excludeHistoryFromBackups()); });
    card->addRow(backups);

    // The page is made without a parent, so the caller has to place it in a widget or delete it.
    auto* page = new Velmor::SettingsPage;
    page->setObjectName(QStringLiteral("PrivacyPane"));
    page->addBlock(card);
    return page;
}

} // namespace Pellorin::PrivacyPane
