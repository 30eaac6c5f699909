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

// The registered defaults: answered for absent keys, never written.
const QString keyRetentionDays = QStringLiteral("retentionDays");
const QString keyMaxItems = QStringLiteral("maxItems");
const QString keyHideDuringScreenSharing = QStringLiteral("hideDuringScreenSharing");
const QString keyPanelHeight = QStringLiteral("panelHeight");
const QString keyMaxStorageMB = QStringLiteral("maxStorageMB");
const QString keyPlaySoundOnCopy = QStringLiteral("playSoundOnCopy");
const QString keyCopySoundName = QStringLiteral("copySoundName");
const QString keyPastePlainTextByDefault = QStringLiteral("pastePlainTextByDefault");
const QString keyHasCompletedOnboarding = QStringLiteral("hasCompletedOnboarding");
const QString keyDidSeedAppRules = QStringLiteral("didSeedAppRules");
const QString keyExcludeHistoryFromBackups = QStringLiteral("excludeHistoryFromBackups");
const QString keySendErrorReports = QStringLiteral("sendErrorReports");
const QString keyErrorReportsAsked = QStringLiteral("errorReportsAsked");
const QString keyDeviceID = QStringLiteral("deviceID");
const QString keyLegacyDidAskForPastePermission = QStringLiteral("didAskForPastePermission");
const QString shortcutKeyPrefix = QStringLiteral("Morvane_");

const QString defaultCopySoundName = QStringLiteral("Pop");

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

// The typed readers. A key that is absent gives the registered default (or the type's zero); a value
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
RetentionPeriod readRetention(const QSettings& settings)
{
    const QVariant value = settings.value(keyRetentionDays);
    if (!value.isValid())
        return AppSettings::defaultRetention;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (ok && (!std::isfinite(number) || std::abs(number) >= 9.0e18))
        return AppSettings::defaultRetention;
    return RetentionPeriods::fromRawValue(readInteger(settings, keyRetentionDays))
        .value_or(AppSettings::defaultRetention);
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

    m_pastePlainTextByDefault = readBool(s, keyPastePlainTextByDefault);
    m_retention = readRetention(s);
    m_maxItems = readInteger(s, keyMaxItems, 10000);
    m_hideDuringScreenSharing = readBool(s, keyHideDuringScreenSharing, true);
    m_hasCompletedOnboarding = readBool(s, keyHasCompletedOnboarding);
    m_didSeedAppRules = readBool(s, keyDidSeedAppRules);
    m_panelHeight = readDouble(s, keyPanelHeight, defaultPanelHeight);
    m_maxStorageMB = readInteger(s, keyMaxStorageMB, 2048);
    m_excludeHistoryFromBackups = readBool(s, keyExcludeHistoryFromBackups);
    m_playSoundOnCopy = readBool(s, keyPlaySoundOnCopy, true);
    m_copySoundName = readText(s, keyCopySoundName).value_or(defaultCopySoundName);
    m_sendErrorReports = readBool(s, keySendErrorReports);
    m_errorReportsAsked = readBool(s, keyErrorReportsAsked);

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

template <typename T, typename Signal>
void AppSettings::assign(T& field, const T& value, const QString& key, const QVariant& stored, Signal changed)
{
    write(key, stored);
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void AppSettings::setPastePlainTextByDefault(bool value)
{
    assign(m_pastePlainTextByDefault, value, keyPastePlainTextByDefault, value,
           &AppSettings::pastePlainTextByDefaultChanged);
}

void AppSettings::setRetention(RetentionPeriod period)
{
    assign(m_retention, period, keyRetentionDays, RetentionPeriods::rawValue(period),
           &AppSettings::retentionChanged);
}

void AppSettings::setMaxItems(qint64 value)
{
    assign(m_maxItems, value, keyMaxItems, value, &AppSettings::maxItemsChanged);
}

void AppSettings::setHideDuringScreenSharing(bool value)
{
    assign(m_hideDuringScreenSharing, value, keyHideDuringScreenSharing, value,
           &AppSettings::hideDuringScreenSharingChanged);
}

void AppSettings::setHasCompletedOnboarding(bool value)
{
    assign(m_hasCompletedOnboarding, value, keyHasCompletedOnboarding, value,
           &AppSettings::hasCompletedOnboardingChanged);
}

void AppSettings::setDidSeedAppRules(bool value)
{
    assign(m_didSeedAppRules, value, keyDidSeedAppRules, value, &AppSettings::didSeedAppRulesChanged);
}

void AppSettings::setExcludeHistoryFromBackups(bool value)
{
    assign(m_excludeHistoryFromBackups, value, keyExcludeHistoryFromBackups, value,
           &AppSettings::excludeHistoryFromBackupsChanged);
}

void AppSettings::setPlaySoundOnCopy(bool value)
{
    assign(m_playSoundOnCopy, value, keyPlaySoundOnCopy, value, &AppSettings::playSoundOnCopyChanged);
}

void AppSettings::setCopySoundName(const QString& value)
{
    assign(m_copySoundName, value, keyCopySoundName, value, &AppSettings::copySoundNameChanged);
}

void AppSettings::setSendErrorReports(bool value)
{
    assign(m_sendErrorReports, value, keySendErrorReports, value, &AppSettings::sendErrorReportsChanged);
}

void AppSettings::setErrorReportsAsked(bool value)
{
    assign(m_errorReportsAsked, value, keyErrorReportsAsked, value, &AppSettings::errorReportsAskedChanged);
}

void AppSettings::setMaxStorageMB(qint64 value)
{
    assign(m_maxStorageMB, value, keyMaxStorageMB, value, &AppSettings::maxStorageMBChanged);
}

void AppSettings::setPanelHeight(double value)
{
    assign(m_panelHeight, value, keyPanelHeight, value, &AppSettings::panelHeightChanged);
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
