/*
 * Builds the results the settings search can offer, each with its section, a title, extra words
 * and, for some, a factory for a switch. Titles and words come either from a setting's declaration
 * or from literals here. A factory runs later, when a result needs its control, and the
 * SearchToggle it makes reads and writes the settings or the capture service directly. The
 * factories hold references, so both objects must outlive their use.
 */
#include "Settings/SettingsSearch.h"

#include "Support/AppSettings.h"
#include "Support/SettingTable.h"
#include "Services/CaptureService.h"
#include "Settings/SearchToggle.h"
#include "Settings/SettingsSection.h"

#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorSystem/SystemPermission.h"
#include "VelmorUpdates/Updates.h"

#include <QCoreApplication>

namespace Pellorin::SettingsSearch {

namespace {
using Velmor::SettingsSearchItem;

// Uses the same "Settings" context as the panes. A title such as "Pause Recording" is translated
// alike in both places only while the source texts match letter for letter.
QString text(const char* source)
{
    return QCoreApplication::translate("Settings", source);
}

// The section travels as its raw name, which SettingsSections::fromRawValue can turn back into the
// enum value.
QString id(SettingsSection section)
{
    return SettingsSections::rawValue(section);
}

// The lists mix English and Cyrillic words, so they are read as UTF-8; a Latin-1 conversion would
// garble the Cyrillic ones. They are not translated and stay the same in every interface language.
QStringList words(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* word : list)
        result.append(QString::fromUtf8(word));
    return result;
}

// A result for a setting, by the title and the words it is declared with.
template <typename Value>
SettingsSearchItem setting(SettingsSection section, const SettingDefinition<Value>& definition,
                           SettingsSearchItem::ControlFactory control = {})
{
    // Without a control argument the factory stays empty, as for the panel height, and the result
    // carries no switch.
    return {id(section), SettingLabels::title(definition), std::nullopt,
            SettingLabels::searchWords(definition), std::move(control)};
}

// A switch over one of the settings' Boolean properties.
template <typename Signal>
SettingsSearchItem::ControlFactory toggle(AppSettings& settings, bool (AppSettings::*read)() const,
                                          void (AppSettings::*write)(bool), Signal changed)
{
    // The member pointers are copied into the factory, while the settings are held by reference.
    // The switch reads the property again after each write, so if a setter keeps the old value,
    // the switch goes back to it.
    return [&settings, read, write, changed](QWidget* parent) -> QWidget* {
        return new SearchToggle([&settings, read] { return (settings.*read)(); },
                                [&settings, write](bool on) { (settings.*write)(on); }, &settings, changed,
                                parent);
    };
}
} // namespace

QList<SettingsSearchItem> items(AppSettings& settings, CaptureService& capture, bool hasUpdateFeed)
{
    // Shared by the two system permission results near the end of the list, so a word added here
    // applies to both.
    const QStringList permissionWords = words({"accessibility", "input monitoring", "keystroke", "XTEST",
                                               "RECORD", "доступ", "мониторинг", "Ctrl+V"});
    // Entries written out in braces follow a fixed order: section id, title, an optional longer
    // text, the search words and, where there is one, the control factory. Entries for declared
    // settings go through setting(), which fills the same fields.
    QList<SettingsSearchItem> list = {
        {id(SettingsSection::general), text("Open at Login"), std::nullopt,
         words({"login", "launch", "startup", "autostart", "вход", "автозапуск"})},
        setting(SettingsSection::general, Setting::pastePlainTextByDefault,
                toggle(settings, &AppSettings::pastePlainTextByDefault,
                       &AppSettings::setPastePlainTextByDefault,
                       &AppSettings::pastePlainTextByDefaultChanged)),
        setting(SettingsSection::general, Setting::playSoundOnCopy,
                toggle(settings, &AppSettings::playSoundOnCopy, &AppSettings::setPlaySoundOnCopy,
                       &AppSettings::playSoundOnCopyChanged)),
        setting(SettingsSection::general, Setting::panelHeight),
        {id(SettingsSection::shortcuts), text("Open Pellorin"), std::nullopt,
         words({"hotkey", "shortcut", "клавиш", "сочетан"})},
        {id(SettingsSection::shortcuts), text("Paste Stack"), std::nullopt, words({"stack", "стек"})},
        {id(SettingsSection::shortcuts), text("In the Panel"), std::nullopt,
         words({"keys", "клавиши", "Return", "Space"})},
        {id(SettingsSection::privacy), text("Pause Recording"), std::nullopt, words({"pause", "пауза"}),
         [&capture](QWidget* parent) -> QWidget* {
             // Pausing is not a property of the settings, so toggle() cannot serve here. This is
             // the same wiring with the capture service as reader, writer and sender; its
             // pausedChanged signal also updates the row in the privacy pane.
             return new SearchToggle([&capture] { return capture.isPaused(); },
                                     [&capture](bool on) { capture.setPaused(on); }, &capture,
                                     &CaptureService::pausedChanged, parent);
         }},
        setting(SettingsSection::privacy, Setting::hideDuringScreenSharing,
                toggle(settings, &AppSettings::hideDuringScreenSharing,
                       &AppSettings::setHideDuringScreenSharing,
                       &AppSettings::hideDuringScreenSharingChanged)),
        setting(SettingsSection::privacy, Setting::excludeHistoryFromBackups),
        {id(SettingsSection::excludedApps), text("Apps"), std::nullopt,
         words({"ignore", "exclude", "password", "приложен", "исключ", "пароль"})},
        setting(SettingsSection::storage, Setting::retention),
        setting(SettingsSection::storage, Setting::maxItems),
        setting(SettingsSection::storage, Setting::maxStorageMB),
        {id(SettingsSection::storage), text("Clear History"), std::nullopt,
         words({"clear", "delete", "очист", "удал"})},
        {id(SettingsSection::filePreviews), text("Folders"), std::nullopt,
         words({"folder", "preview", "thumbnails", "file manager", "screenshot", "папк", "превью", "файл"})},
        {id(SettingsSection::permissions), text("Paste from Other Apps"), std::nullopt,
         words({"clipboard", "буфер", "чтение"})},
        {id(SettingsSection::about), text("Welcome Guide"), std::nullopt,
         words({"onboarding", "tour", "знакомство"})},
        {id(SettingsSection::about), text("What\u2019s New"), std::nullopt,
         words({"changes", "version", "изменения", "версия"})},
        {id(SettingsSection::about), text("Event Log"), std::nullopt,
         words({"log", "журнал", "лог", "диагностика"})},
        {id(SettingsSection::permissions),
         Velmor::SystemPermissions::title(Velmor::SystemPermission::postEvents),
         text("To paste into other apps. Without it, items are only copied and you press Ctrl+V yourself."),
         permissionWords},
        {id(SettingsSection::permissions),
         Velmor::SystemPermissions::title(Velmor::SystemPermission::inputMonitoring),
         text("Optional. Paste Stack notices each Ctrl+V and gets the next item ready."), permissionWords},
    };
    // Only where the About pane shows the switch: a build without an update feed has none.
    if (hasUpdateFeed) {
        list.append({id(SettingsSection::about), Velmor::Updates::settingsTitle(), std::nullopt,
                     words({"update", "feed", "обновлен", "версия"})});
    }
    // Left out when no error reporter is configured, since the choice would then have nothing to
    // act on. This is asked here, while the update feed's presence is passed in by the caller.
    if (Velmor::ErrorReporter::isConfigured()) {
        list.append(
            setting(SettingsSection::general, Setting::sendErrorReports,
                    toggle(settings, &AppSettings::sendErrorReports, &AppSettings::setSendErrorReports,
                           &AppSettings::sendErrorReportsChanged)));
    }
    return list;
}

} // namespace Pellorin::SettingsSearch
