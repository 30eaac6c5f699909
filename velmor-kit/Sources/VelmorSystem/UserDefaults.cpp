/*
 * Reads and writes flags through a QSettings object opened anew for each call, so no settings
 * object is held between calls.
 */
#include "VelmorSystem/UserDefaults.h"

#include "VelmorSystem/SettingsFile.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

namespace Velmor::UserDefaults {

std::unique_ptr<QSettings> open()
{
    const QString app = QCoreApplication::applicationName();
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QLatin1Char('/') + app + QLatin1Char('/') + app + QStringLiteral(".conf");
    return std::make_unique<QSettings>(SettingsFile::guarded(path), QSettings::IniFormat);
}

bool boolForKey(const QString& key)
{
    // A key that was never written reads as false.
    return open()->value(key, false).toBool();
}

void setBool(bool value, const QString& key)
{
    const auto settings = open();
    settings->setValue(key, value);
    // Writes the change out now instead of leaving it to the settings object's destructor.
    settings->sync();
}

} // namespace Velmor::UserDefaults
