/*
 * Connects the application's sections to the settings shell. The shell gets the grouped section
 * list and two callbacks, one that builds the search results and one that turns a section id into
 * a pane. Panes are made on request, so services behind the on-demand functions are asked for only
 * by the pane or search that needs them.
 */
#include "Settings/SettingsView.h"

#include "Settings/AboutPane.h"
#include "Settings/ExcludedAppsPane.h"
#include "Settings/FilePreviewsPane.h"
#include "Settings/GeneralPane.h"
#include "Settings/PermissionsPane.h"
#include "Settings/PrivacyPane.h"
#include "Settings/SettingsSearch.h"
#include "Settings/ShortcutsPane.h"
#include "Settings/StoragePane.h"
#include "Support/IconProvider.h"

#include "VelmorUpdates/Updates.h"

#include "VelmorSettingsUI/SettingsPage.h"
#include "VelmorSettingsUI/SettingsShell.h"

namespace Pellorin::SettingsView {

QString startSection()
{
    return SettingsSections::rawValue(SettingsSection::general);
}

// Each call makes a new pane, without a parent where it is constructed here, and hands it only the
// services it needs.
QWidget* pane(const SettingsServices& services, SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return GeneralPane::make(services.settings, services.copySound, services.loginItems);
    case SettingsSection::shortcuts:
        return ShortcutsPane::make(
            ShortcutsPane::recorderContext(services.settings, services.shortcuts, services.beep));
    case SettingsSection::privacy:
        return PrivacyPane::make(services.settings, services.capture);
    case SettingsSection::excludedApps:
        return ExcludedAppsPane::make(services.capture, services.icons(),
                                      ExcludedAppsPane::installedApplicationsChooser(services.workspace));
    case SettingsSection::storage:
        // The function that finds the store is passed on, not a store it returned, because the
        // current store can change while the program runs.
        return new StoragePane(services.settings, services.maintenance,
                               StorageFigures::statisticsOf(services.store));
    case SettingsSection::filePreviews:
        return new FilePreviewsPane(services.maintenance, services.folderAccess);
    case SettingsSection::permissions:
        return new PermissionsPane(services.pasteboardAccess, services.permissions());
    case SettingsSection::about:
        return new AboutPane(services.updates(), services.fileManager, services.dataDirectory,
                             services.showTour);
    default:
        break;
    }
    auto* page = new Velmor::SettingsPage;
    page->setObjectName(SettingsSections::rawValue(section) + QStringLiteral("Pane"));
    return page;
}

Velmor::SettingsShell* make(SettingsServices services, Velmor::SettingsNavigation& navigation)
{
    using SettingsSections::info;
    // Three groups of four, three and one cover the eight sections. A section added to the enum
    // has to be placed here too, since this list is not derived from allCases().
    Velmor::SettingsSearchRule::Blocks blocks = {
        {info(SettingsSection::general), info(SettingsSection::shortcuts), info(SettingsSection::privacy),
         info(SettingsSection::excludedApps)},
        {info(SettingsSection::storage), info(SettingsSection::filePreviews),
         info(SettingsSection::permissions)},
        {info(SettingsSection::about)},
    };
    // Both callbacks keep their own copy of the services. Copying the struct copies its
    // references, so they still reach the same live objects after this function returns.
    return new Velmor::SettingsShell(
        navigation, std::move(blocks), std::nullopt,
        [services] {
            // Asking whether updates are configured goes through updates(), so a search may be
            // what first creates that object.
            return SettingsSearch::items(services.settings, services.capture,
                                         services.updates().isConfigured());
        },
        [services](const QString& id) -> QWidget* {
            const std::optional<SettingsSection> section = SettingsSections::fromRawValue(id);
            // An id that names no section gives no widget: "about" makes the About pane, "About"
            // gives null.
            return section ? pane(services, *section) : nullptr;
        });
}

} // namespace Pellorin::SettingsView
