/*
 * Keeps the fixed facts about the sections in one table and answers each question from it. Lookup
 * by section goes by array position, lookup by name compares text row by row, and info() gathers
 * the answers into one record for the settings window. The rows must therefore stand in the order
 * of the enum, and a new section needs both an enum value and a row.
 */
#include "Settings/SettingsSection.h"

#include "VelmorSystem/SystemColors.h"

#include <QCoreApplication>

namespace Pellorin::SettingsSections {

namespace {
struct Row {
    SettingsSection section;
    const char* raw;
    const char* title;
    const char* symbol;
    QColor tint;
};

// The titles are only marked for translation here; title() translates on each call, because the
// table is usually built before any translator is installed.
const Row rows[] = {
    {SettingsSection::general, "general", QT_TRANSLATE_NOOP("Settings", "General"), "gearshape.fill",
     Velmor::SystemColors::gray()},
    {SettingsSection::shortcuts, "shortcuts", QT_TRANSLATE_NOOP("Settings", "Shortcuts"), "keyboard",
     QColor::fromRgbF(0.36f, 0.36f, 0.40f)},
    {SettingsSection::privacy, "privacy", QT_TRANSLATE_NOOP("Settings", "Privacy"), "hand.raised.fill",
     Velmor::SystemColors::blue()},
    {SettingsSection::excludedApps, "excludedApps", QT_TRANSLATE_NOOP("Settings", "Excluded Apps"), "nosign",
     Velmor::SystemColors::red()},
    {SettingsSection::storage, "storage", QT_TRANSLATE_NOOP("Settings", "Storage"), "internaldrive.fill",
     QColor::fromRgbF(0.45f, 0.45f, 0.50f)},
    {SettingsSection::filePreviews, "filePreviews", QT_TRANSLATE_NOOP("Settings", "File Previews"),
     "photo.on.rectangle.angled", Velmor::SystemColors::teal()},
    {SettingsSection::permissions, "permissions", QT_TRANSLATE_NOOP("Settings", "Permissions"),
     "lock.shield.fill", Velmor::SystemColors::green()},
    {SettingsSection::about, "about", QT_TRANSLATE_NOOP("Settings", "About"), "info",
     Velmor::SystemColors::gray()},
};

// The enum value is the index: storage is 4, and rows[4] is the storage row. Only declared
// sections may be passed, as nothing checks the range.
const Row& row(SettingsSection section)
{
    return rows[static_cast<int>(section)];
}
} // namespace

QList<SettingsSection> allCases()
{
    QList<SettingsSection> result;
    for (const Row& r : rows)
        result.append(r.section);
    return result;
}

QString rawValue(SettingsSection section)
{
    return QString::fromLatin1(row(section).raw);
}

std::optional<SettingsSection> fromRawValue(const QString& text)
{
    for (const Row& r : rows) {
        // "storage" gives the storage section, while "Storage" and an empty text match no row.
        if (text == QLatin1String(r.raw))
            return r.section;
    }
    return std::nullopt;
}

QString title(SettingsSection section)
{
    return QCoreApplication::translate("Settings", row(section).title);
}

QString symbol(SettingsSection section)
{
    return QString::fromLatin1(row(section).symbol);
}

QColor tint(SettingsSection section)
{
    return row(section).tint;
}

Velmor::SettingsSectionInfo info(SettingsSection section)
{
    return {rawValue(section), title(section), symbol(section), tint(section)};
}

} // namespace Pellorin::SettingsSections
