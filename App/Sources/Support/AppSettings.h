#pragma once

#include "Support/SettingTable.h"

#include "PellorinCore/RetentionPeriod.h"

#include <QKeySequence>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace Pellorin {

// The user's preferences and the application's small persistent flags, in an INI file under
// $XDG_CONFIG_HOME/Pellorin. Every assignment is written through at once; there is no save step. Each
// setting's key and default are declared once, in Support/SettingTable.h; a default is never written to the
// file, so removing a key brings its default back. A stored value that does not parse reads like the typed
// readers of the settings file: false, 0, 0.0 or no text; consumers clamp what they need to.
class AppSettings : public QObject {
    Q_OBJECT
public:
    explicit AppSettings(QObject* parent = nullptr);
    // A settings object over a given file: for tests and tools.
    explicit AppSettings(const QString& filePath, QObject* parent = nullptr);
    ~AppSettings() override;

    // $XDG_CONFIG_HOME/Pellorin/Pellorin.conf
    static QString defaultFilePath();
    QString filePath() const;
    // Whether the file was refused (see SettingsFile) and the settings live in memory for this run.
    bool isInMemory() const;
    // Why the file was refused, in words for the user; absent when it is in use.
    const std::optional<QString>& fileRefusal() const { return m_fileRefusal; }

    const QString& deviceID() const { return m_deviceID; }

    // One getter, one setter and one change signal for each setting of the table.
    bool pastePlainTextByDefault() const { return m_pastePlainTextByDefault; }
    void setPastePlainTextByDefault(bool value)
    {
        assign(m_pastePlainTextByDefault, value, Setting::pastePlainTextByDefault,
               &AppSettings::pastePlainTextByDefaultChanged);
    }
    RetentionPeriod retention() const { return m_retention; }
    void setRetention(RetentionPeriod period)
    {
        assign(m_retention, period, Setting::retention, &AppSettings::retentionChanged);
    }
    qint64 maxItems() const { return m_maxItems; }
    void setMaxItems(qint64 value)
    {
        assign(m_maxItems, value, Setting::maxItems, &AppSettings::maxItemsChanged);
    }
    bool hideDuringScreenSharing() const { return m_hideDuringScreenSharing; }
    void setHideDuringScreenSharing(bool value)
    {
        assign(m_hideDuringScreenSharing, value, Setting::hideDuringScreenSharing,
               &AppSettings::hideDuringScreenSharingChanged);
    }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    void setHasCompletedOnboarding(bool value)
    {
        assign(m_hasCompletedOnboarding, value, Setting::hasCompletedOnboarding,
               &AppSettings::hasCompletedOnboardingChanged);
    }
    bool didSeedAppRules() const { return m_didSeedAppRules; }
    void setDidSeedAppRules(bool value)
    {
        assign(m_didSeedAppRules, value, Setting::didSeedAppRules, &AppSettings::didSeedAppRulesChanged);
    }
    bool excludeHistoryFromBackups() const { return m_excludeHistoryFromBackups; }
    void setExcludeHistoryFromBackups(bool value)
    {
        assign(m_excludeHistoryFromBackups, value, Setting::excludeHistoryFromBackups,
               &AppSettings::excludeHistoryFromBackupsChanged);
    }
    bool playSoundOnCopy() const { return m_playSoundOnCopy; }
    void setPlaySoundOnCopy(bool value)
    {
        assign(m_playSoundOnCopy, value, Setting::playSoundOnCopy, &AppSettings::playSoundOnCopyChanged);
    }
    const QString& copySoundName() const { return m_copySoundName; }
    void setCopySoundName(const QString& value)
    {
        assign(m_copySoundName, value, Setting::copySoundName, &AppSettings::copySoundNameChanged);
    }
    bool sendErrorReports() const { return m_sendErrorReports; }
    void setSendErrorReports(bool value)
    {
        assign(m_sendErrorReports, value, Setting::sendErrorReports, &AppSettings::sendErrorReportsChanged);
    }
    bool errorReportsAsked() const { return m_errorReportsAsked; }
    void setErrorReportsAsked(bool value)
    {
        assign(m_errorReportsAsked, value, Setting::errorReportsAsked,
               &AppSettings::errorReportsAskedChanged);
    }
    qint64 maxStorageMB() const { return m_maxStorageMB; }
    void setMaxStorageMB(qint64 value)
    {
        assign(m_maxStorageMB, value, Setting::maxStorageMB, &AppSettings::maxStorageMBChanged);
    }
    // The history panel's height before the user drags it, and after a reset.
    static constexpr double defaultPanelHeight = Setting::panelHeight.defaultValue;
    double panelHeight() const { return m_panelHeight; }
    void setPanelHeight(double value)
    {
        assign(m_panelHeight, value, Setting::panelHeight, &AppSettings::panelHeightChanged);
    }

    // The global shortcut recorded for a name ("Morvane_<name>"), or the given default until one is.
    QKeySequence shortcut(const QString& name, const QKeySequence& fallback) const;
    void setShortcut(const QString& name, const QKeySequence& sequence);

    // The backing store, for the support modules that keep their own keys in the same file.
    QSettings& defaults() { return *m_defaults; }

signals:
    void pastePlainTextByDefaultChanged();
    void retentionChanged();
    void maxItemsChanged();
    void hideDuringScreenSharingChanged();
    void hasCompletedOnboardingChanged();
    void didSeedAppRulesChanged();
    void excludeHistoryFromBackupsChanged();
    void playSoundOnCopyChanged();
    void copySoundNameChanged();
    void sendErrorReportsChanged();
    void errorReportsAskedChanged();
    void maxStorageMBChanged();
    void panelHeightChanged();
    void shortcutChanged(const QString& name);

private:
    void load();
    void write(const QString& key, const QVariant& value);

    // What the file holds under a setting's key, or the setting's default while the key is absent.
    bool read(const SettingDefinition<bool>& setting) const;
    qint64 read(const SettingDefinition<qint64>& setting) const;
    double read(const SettingDefinition<double>& setting) const;
    QString read(const SettingDefinition<QStringView>& setting) const;
    RetentionPeriod read(const SettingDefinition<RetentionPeriod>& setting) const;
    // A value as the file keeps it.
    template <typename T>
    static QVariant stored(const T& value)
    {
        return QVariant::fromValue(value);
    }
    static QVariant stored(RetentionPeriod period);

    // Writes even an unchanged value, so the choice outlives a later change of the default; only a change
    // is signalled.
    template <typename Field, typename Value, typename Signal>
    void assign(Field& field, const Field& value, const SettingDefinition<Value>& setting, Signal changed)
    {
        write(QString::fromLatin1(setting.key), stored(value));
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    std::unique_ptr<QSettings> m_defaults;
    std::optional<QString> m_fileRefusal;
    QString m_deviceID;
    // Read from the file as the object is made: these come after the file they read.
    bool m_pastePlainTextByDefault = read(Setting::pastePlainTextByDefault);
    RetentionPeriod m_retention = read(Setting::retention);
    qint64 m_maxItems = read(Setting::maxItems);
    bool m_hideDuringScreenSharing = read(Setting::hideDuringScreenSharing);
    bool m_hasCompletedOnboarding = read(Setting::hasCompletedOnboarding);
    bool m_didSeedAppRules = read(Setting::didSeedAppRules);
    bool m_excludeHistoryFromBackups = read(Setting::excludeHistoryFromBackups);
    bool m_playSoundOnCopy = read(Setting::playSoundOnCopy);
    QString m_copySoundName = read(Setting::copySoundName);
    bool m_sendErrorReports = read(Setting::sendErrorReports);
    bool m_errorReportsAsked = read(Setting::errorReportsAsked);
    qint64 m_maxStorageMB = read(Setting::maxStorageMB);
    double m_panelHeight = read(Setting::panelHeight);
};

} // namespace Pellorin
