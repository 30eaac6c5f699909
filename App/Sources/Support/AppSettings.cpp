#include "Support/AppSettings.h"

#include "PellorinStorage/PrivateFiles.h"
#include "VelmorSystem/SettingsFile.h"
#include "VelmorSystem/SystemPermission.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cmath>

namespace Pellorin {

namespace {

const QString keyDeviceID = QStringLiteral("deviceID");
const QString keyLegacyDidAskForPastePermission = QStringLiteral("didAskForPastePermission");
const QString shortcutKeyPrefix = QStringLiteral("Morvane_");

// The settings folder is the user's alone, whatever the umask, and the file goes through the guard every
// QSettings of the process goes through: a file that is no regular file of ours, or is too large, is set
// aside and the settings live in memory for this run, as they do when the folder cannot be made.
QString preparedPrivately(const QString& filePath)
{
    try {
        PrivateFiles::createFolders(QFileInfo(filePath).absolutePath(),
                                    QStringLiteral("Preparing the settings folder"));
    } catch (const std::exception& error) {
        qWarning("Settings: cannot prepare the settings folder: %s", error.what());
    }
    return Velmor::SettingsFile::guarded(filePath);
}

// The typed readers. A key that is absent gives the setting's default (or the type's zero); a value
// that is present but does not convert gives the type's zero, as a hand-edited file must never crash us.
bool readBool(const QSettings& settings, const QString& key, bool fallback = false)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes"))
        return true;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok && number != 0;
}

qint64 readInteger(const QSettings& settings, const QString& key, qint64 fallback = 0)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const QString text = value.toString().trimmed();
    const qint64 number = text.toLongLong(&ok);
    if (ok)
        return number;
    const double real = text.toDouble(&ok);
    if (ok && std::isfinite(real) && std::abs(real) < 9.0e18)
        return static_cast<qint64>(real);
    return 0;
}

double readDouble(const QSettings& settings, const QString& key, double fallback = 0.0)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

// A number of days that is not finite or beyond any count of days (nan, inf, 1e300) is no period and
// reads as the default; only text that is no number at all gives the typed reader's zero, forever.
RetentionPeriod readRetention(const QSettings& settings, const SettingDefinition<RetentionPeriod>& setting)
{
    const QString key = QString::fromLatin1(setting.key);
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return setting.defaultValue;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (ok && (!std::isfinite(number) || std::abs(number) >= 9.0e18))
        return setting.defaultValue;
    return RetentionPeriods::fromRawValue(readInteger(settings, key)).value_or(setting.defaultValue);
}

std::optional<QString> readText(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid() || value.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return value.toString();
}

} // namespace

AppSettings::AppSettings(QObject* parent)
    : AppSettings(defaultFilePath(), parent)
{
}

AppSettings::AppSettings(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_defaults(std::make_unique<QSettings>(preparedPrivately(filePath), QSettings::IniFormat))
    , m_fileRefusal(Velmor::SettingsFile::refusal(filePath))
{
    load();
}

AppSettings::~AppSettings() = default;

QString AppSettings::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Pellorin/Pellorin.conf");
}

QString AppSettings::filePath() const
{
    return m_defaults->fileName();
}

bool AppSettings::isInMemory() const
{
    return Velmor::SettingsFile::isInMemory(m_defaults->fileName());
}

void AppSettings::load()
{
    const QSettings& s = *m_defaults;
    const std::optional<QString> storedID = readText(s, keyDeviceID);
    if (storedID && !storedID->isEmpty()) {
        m_deviceID = *storedID;
    } else {
        m_deviceID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        write(keyDeviceID, m_deviceID);
    }

    // Older versions kept their own flag for having asked to post key events.
    if (readBool(s, keyLegacyDidAskForPastePermission)) {
        Velmor::SystemPermissions::markRequested(Velmor::SystemPermission::postEvents);
        m_defaults->remove(keyLegacyDidAskForPastePermission);
        m_defaults->sync();
    }
}

void AppSettings::write(const QString& key, const QVariant& value)
{
    m_defaults->setValue(key, value);
    m_defaults->sync();
    if (m_defaults->status() != QSettings::NoError && !isInMemory())
        qWarning("Settings: cannot write %s to the settings file", qPrintable(key));
}

bool AppSettings::read(const SettingDefinition<bool>& setting) const
{
    return readBool(*m_defaults, QString::fromLatin1(setting.key), setting.defaultValue);
}

qint64 AppSettings::read(const SettingDefinition<qint64>& setting) const
{
    return readInteger(*m_defaults, QString::fromLatin1(setting.key), setting.defaultValue);
}

double AppSettings::read(const SettingDefinition<double>& setting) const
{
    return readDouble(*m_defaults, QString::fromLatin1(setting.key), setting.defaultValue);
}

QString AppSettings::read(const SettingDefinition<QStringView>& setting) const
{
    return readText(*m_defaults, QString::fromLatin1(setting.key)).value_or(setting.defaultValue.toString());
}

RetentionPeriod AppSettings::read(const SettingDefinition<RetentionPeriod>& setting) const
{
    return readRetention(*m_defaults, setting);
}

QVariant AppSettings::stored(RetentionPeriod period)
{
    return RetentionPeriods::rawValue(period);
}

QKeySequence AppSettings::shortcut(const QString& name, const QKeySequence& fallback) const
{
    const std::optional<QString> text = readText(*m_defaults, shortcutKeyPrefix + name);
    if (!text)
        return fallback;
    // A recorded but cleared shortcut is an empty text: the user wants none.
    return QKeySequence::fromString(*text, QKeySequence::PortableText);
}

void AppSettings::setShortcut(const QString& name, const QKeySequence& sequence)
{
    const QString key = shortcutKeyPrefix + name;
    const QString text = sequence.toString(QKeySequence::PortableText);
    const bool changed = readText(*m_defaults, key) != std::optional<QString>(text);
    write(key, text);
    if (changed)
        emit shortcutChanged(name);
}

} // namespace Pellorin
