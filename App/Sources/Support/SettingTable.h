#pragma once

#include "Support/SettingDefinition.h"

#include "PellorinCore/RetentionPeriod.h"
#include "VelmorDiagnostics/ReportsConsent.h"

#include <QStringView>
#include <QtGlobal>

#include <array>

// Every setting of the settings file, each declared once: its key, its type, its default, the values the
// settings window offers and how the window names it. AppSettings reads and writes them under these keys
// and answers these defaults; the panes title their rows and the settings search finds them by these
// labels. The keys are what users' files hold: never rename one.
namespace Pellorin::Setting {

inline constexpr SettingDefinition<bool> pastePlainTextByDefault{
    .key = "pastePlainTextByDefault",
    .defaultValue = false,
    .label = {.title = QT_TRANSLATE_NOOP("Settings", "Paste Without Formatting"),
              .searchWords = "plain, format, формат, текст"},
};

// Stored as its number of days; any other number reads as the default but stays in the file until the user
// picks a period.
inline constexpr SettingDefinition<RetentionPeriod> retention{
    .key = "retentionDays",
    .defaultValue = RetentionPeriod::threeMonths,
    .choices = RetentionPeriods::allCases,
    .label = {.title = QT_TRANSLATE_NOOP("Settings", "Keep History For"),
              .searchWords = "retention, history, срок, истори, хранен"},
};

// A limit below 1 is no limit.
inline constexpr std::array<qint64, 6> maxItemsChoices{500, 1000, 5000, 10000, 50000, 0};
inline constexpr SettingDefinition<qint64> maxItems{
    .key = "maxItems",
    .defaultValue = 10000,
    .choices = maxItemsChoices,
    .label = {.title = QT_TRANSLATE_NOOP("Settings", "Maximum Items"), .searchWords = "limit, лимит"},
};

inline constexpr SettingDefinition<bool> hideDuringScreenSharing{
    .key = "hideDuringScreenSharing",
    .defaultValue = true,
    .label = {.title = QT_TRANSLATE_NOOP("Settings", "Hide During Screen Sharing"),
              .searchWords = "screen, sharing, экран, демонстрац"},
};

inline constexpr SettingDefinition<bool> hasCompletedOnboarding{
    .key = "hasCompletedOnboarding",
    .defaultValue = false,
};

inline constexpr SettingDefinition<bool> didSeedAppRules{
    .key = "didSeedAppRules",
    .defaultValue = false,
};

inline constexpr SettingDefinition<bool> excludeHistoryFromBackups{
    .key = "excludeHistoryFromBackups",
    .defaultValue = false,
    .label = {.title = QT_TRANSLATE_NOOP("Settings", "Exclude From Backups"),
              .searchWords = "backup, time machine, резерв"},
};

inline constexpr SettingDefinition<bool> playSoundOnCopy{
    .key = "playSoundOnCopy",
    .defaultValue = true,
    .label = {.title = QT_TRANSLATE_NOOP("Settings", "Sound on Copy"), .searchWords = "sound, звук"},
};

// The name of one of the copy sounds; one the list no longer offers is kept.
inline constexpr SettingDefinition<QStringView> copySoundName{
    .key = "copySoundName",
    .defaultValue = u"Pop",
    .label = {.title = QT_TRANSLATE_NOOP("Settings", "Sound")},
};

inline constexpr SettingDefinition<bool> sendErrorReports{
    .key = "sendErrorReports",
    .defaultValue = false,
    .label = {.titleOf = &Velmor::ReportsConsent::settingsTitle,
              .searchWords = "report, crash, отчёт, ошибк"},
};

inline constexpr SettingDefinition<bool> errorReportsAsked{
    .key = "errorReportsAsked",
    .defaultValue = false,
};

// In MiB; a limit below 1 is no limit.
inline constexpr std::array<qint64, 6> maxStorageMBChoices{512, 1024, 2048, 5120, 10240, 0};
inline constexpr SettingDefinition<qint64> maxStorageMB{
    .key = "maxStorageMB",
    .defaultValue = 2048,
    .choices = maxStorageMBChoices,
    .label = {.title = QT_TRANSLATE_NOOP("Settings", "Maximum Disk Space"),
              .searchWords = "disk, size, диск, место"},
};

// The history panel's height in pixels before the user drags it, and after a reset; the panel keeps it
// within the screen.
inline constexpr SettingDefinition<double> panelHeight{
    .key = "panelHeight",
    .defaultValue = 352.0,
    .label = {.title = QT_TRANSLATE_NOOP("Settings", "Panel Height"),
              .searchWords = "panel, height, панель, высота"},
};

} // namespace Pellorin::Setting
