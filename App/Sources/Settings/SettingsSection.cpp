#include "Settings/SettingsSection.h"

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

// The named system colours, and two fixed greys.
const QColor systemGray(0x8E, 0x8E, 0x93);
const QColor systemBlue(0x0A, 0x84, 0xFF);
const QColor systemRed(0xFF, 0x3B, 0x30);
const QColor systemTeal(0x30, 0xB0, 0xC7);
const QColor systemGreen(0x34, 0xC7, 0x59);

const Row rows[] = {
    {SettingsSection::general, "general", QT_TRANSLATE_NOOP("Settings", "General"), "gearshape.fill",
     systemGray},
    {SettingsSection::shortcuts, "shortcuts", QT_TRANSLATE_NOOP("Settings", "Shortcuts"), "keyboard",
     QColor::fromRgbF(0.36f, 0.36f, 0.40f)},
    {SettingsSection::privacy, "privacy", QT_TRANSLATE_NOOP("Settings", "Privacy"), "hand.raised.fill",
     systemBlue},
    {SettingsSection::excludedApps, "excludedApps", QT_TRANSLATE_NOOP("Settings", "Excluded Apps"), "nosign",
     systemRed},
    {SettingsSection::storage, "storage", QT_TRANSLATE_NOOP("Settings", "Storage"), "internaldrive.fill",
     QColor::fromRgbF(0.45f, 0.45f, 0.50f)},
    {SettingsSection::filePreviews, "filePreviews", QT_TRANSLATE_NOOP("Settings", "File Previews"),
     "photo.on.rectangle.angled", systemTeal},
    {SettingsSection::permissions, "permissions", QT_TRANSLATE_NOOP("Settings", "Permissions"),
     "lock.shield.fill", systemGreen},
    {SettingsSection::about, "about", QT_TRANSLATE_NOOP("Settings", "About"), "info", systemGray},
};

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
