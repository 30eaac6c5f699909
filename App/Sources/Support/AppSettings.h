#pragma once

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
// $XDG_CONFIG_HOME/Pellorin. Every assignment is written through at once; there is no save step.
// Defaults of the registered keys live only here and are never written to the file, so removing a key
// brings its default back. A stored value that does not parse reads like the typed readers of the
// settings file: false, 0, 0.0 or no text; consumers clamp what they need to.
class AppSettings : public QObject {
    Q_OBJECT
public:
    // Stored under "retentionDays" as its number of days. Any other number stored there reads as three
    // months but stays in the file until the user picks a period.
    static constexpr RetentionPeriod defaultRetention = RetentionPeriod::threeMonths;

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

    bool pastePlainTextByDefault() const { return m_pastePlainTextByDefault; }
    void setPastePlainTextByDefault(bool value);
    RetentionPeriod retention() const { return m_retention; }
    void setRetention(RetentionPeriod period);
    qint64 maxItems() const { return m_maxItems; }
    void setMaxItems(qint64 value);
    bool hideDuringScreenSharing() const { return m_hideDuringScreenSharing; }
    void setHideDuringScreenSharing(bool value);
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    void setHasCompletedOnboarding(bool value);
    bool didSeedAppRules() const { return m_didSeedAppRules; }
    void setDidSeedAppRules(bool value);
    bool excludeHistoryFromBackups() const { return m_excludeHistoryFromBackups; }
    void setExcludeHistoryFromBackups(bool value);
    bool playSoundOnCopy() const { return m_playSoundOnCopy; }
    void setPlaySoundOnCopy(bool value);
    const QString& copySoundName() const { return m_copySoundName; }
    void setCopySoundName(const QString& value);
    bool sendErrorReports() const { return m_sendErrorReports; }
    void setSendErrorReports(bool value);
    bool errorReportsAsked() const { return m_errorReportsAsked; }
    void setErrorReportsAsked(bool value);
    qint64 maxStorageMB() const { return m_maxStorageMB; }
    void setMaxStorageMB(qint64 value);
    // The history panel's height before the user drags it, and after a reset.
    static constexpr double defaultPanelHeight = 352.0;
    double panelHeight() const { return m_panelHeight; }
    void setPanelHeight(double value);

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
    template <typename T, typename Signal>
    void assign(T& field, const T& value, const QString& key, const QVariant& stored, Signal changed);

    std::unique_ptr<QSettings> m_defaults;
    std::optional<QString> m_fileRefusal;
    QString m_deviceID;
    bool m_pastePlainTextByDefault = false;
    RetentionPeriod m_retention = defaultRetention;
    qint64 m_maxItems = 10000;
    bool m_hideDuringScreenSharing = true;
    bool m_hasCompletedOnboarding = false;
    bool m_didSeedAppRules = false;
    bool m_excludeHistoryFromBackups = false;
    bool m_playSoundOnCopy = true;
    QString m_copySoundName;
    bool m_sendErrorReports = false;
    bool m_errorReportsAsked = false;
    qint64 m_maxStorageMB = 2048;
    double m_panelHeight = defaultPanelHeight;
};

} // namespace Pellorin
