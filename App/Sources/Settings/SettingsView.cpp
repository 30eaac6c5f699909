#include "Settings/SettingsView.h"

#include "Model/AppModel.h"
#include "Settings/AboutPane.h"
#include "Settings/ExcludedAppsPane.h"
#include "Settings/FilePreviewsPane.h"
#include "Settings/GeneralPane.h"
#include "Settings/PermissionsPane.h"
#include "Settings/PrivacyPane.h"
#include "Settings/SettingsSearch.h"
#include "Settings/ShortcutsPane.h"
#include "Settings/StoragePane.h"

#include "VelmorSettingsUI/SettingsPage.h"
#include "VelmorSettingsUI/SettingsShell.h"

namespace Pellorin::SettingsView {

QString startSection()
{
    return SettingsSections::rawValue(SettingsSection::general);
}

QWidget* pane(AppModel& model, SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return GeneralPane::make(model);
    case SettingsSection::shortcuts:
        return ShortcutsPane::make(model);
    case SettingsSection::privacy:
        return PrivacyPane::make(model);
    case SettingsSection::excludedApps:
        return ExcludedAppsPane::make(model, ExcludedAppsPane::installedApplicationsChooser(model));
    case SettingsSection::storage:
        return new StoragePane(model);
    case SettingsSection::filePreviews:
        return new FilePreviewsPane(model, model.folderAccess());
    case SettingsSection::permissions:
        return new PermissionsPane(model);
    case SettingsSection::about:
        return new AboutPane(model);
    default:
        break;
    }
    auto* page = new Velmor::SettingsPage;
    page->setObjectName(SettingsSections::rawValue(section) + QStringLiteral("Pane"));
    return page;
}

Velmor::SettingsShell* make(AppModel& model, Velmor::SettingsNavigation& navigation)
{
    using SettingsSections::info;
    Velmor::SettingsSearchRule::Blocks blocks = {
        {info(SettingsSection::general), info(SettingsSection::shortcuts), info(SettingsSection::privacy),
         info(SettingsSection::excludedApps)},
        {info(SettingsSection::storage), info(SettingsSection::filePreviews),
         info(SettingsSection::permissions)},
        {info(SettingsSection::about)},
    };
    return new Velmor::SettingsShell(
        navigation, std::move(blocks), std::nullopt, [&model] { return SettingsSearch::items(model); },
        [&model](const QString& id) -> QWidget* {
            const std::optional<SettingsSection> section = SettingsSections::fromRawValue(id);
            return section ? pane(model, *section) : nullptr;
        });
}

} // namespace Pellorin::SettingsView
