#pragma once

#include "VelmorUpdates/UpdateCycle.h"
#include "VelmorUpdates/UpdateDialog.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QSettings;
class QTimer;

namespace Velmor {

class AppWindows;

// The update checker: looks at the signed feed when the user asks and, when automatic checks are on, once
// a day; shows newer releases in a dialog whose "Download" opens the release's page. It never downloads
// or replaces files itself. A scheduled find waits while the application is busy (the history panel is
// shown) and appears when it becomes idle. While its dialogs are up the application keeps one hold on
// its Dock presence. GUI thread only; one instance, owned by the application.
class Updates : public QObject {
    Q_OBJECT
public:
    struct Environment {
        QString buildFeedURL;
        QString buildPublicKey;
        std::function<std::unique_ptr<QSettings>()> defaults;
        std::function<void(const QUrl&)> openPage;
        std::function<QString()> currentVersion;
        // The application's window presence (its holds and activation); required, and outlives the checker.
        AppWindows* windows = nullptr;
        std::chrono::milliseconds cycleDeadline{30'000};
        std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
        // The first scheduled check of a launch comes no sooner than this.
        std::chrono::milliseconds firstCheckDelay{std::chrono::minutes(1)};

        // The build's feed and key, the user's defaults, the desktop's browser, the application version,
        // and the application's windows.
        static Environment standard(AppWindows& windows);
    };

    static inline const QString automaticChecksKey = QStringLiteral("velmorkit.updates.automaticallyChecks");
    static inline const QString lastCheckKey = QStringLiteral("velmorkit.updates.lastCheckTime");

    explicit Updates(Environment environment, QObject* parent = nullptr);
    ~Updates() override;

    std::function<bool()> isBusy = [] { return false; };

    void start();
    bool isStarted() const { return m_started; }
    void checkForUpdates();
    bool canCheckForUpdates() const;
    // The build carries a feed and its key (or the user's defaults name another feed): without both
    // there is nothing to check, and no control should offer it.
    bool isConfigured() const;
    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    void appBecameIdle();

    static QString menuTitle();
    static QString settingsTitle();
    static QString settingsHint();

    // The feed address the user's defaults put in place of the build's; an empty text counts as set.
    std::optional<QString> feedURLOverride() const;
    // For tests and the scheduler: a cycle is running (from fetching until its last dialog closed).
    bool isCycleRunning() const { return m_cycleRunning; }
    bool isWaiting() const { return m_waiting; }
    bool isHolding() const { return m_holding; }
    UpdateDialog* dialog() const { return m_dialog; }
    bool isScheduled() const;

signals:
    void cycleEnded();

private:
    void beginCycle(bool userInitiated);
    void cycleFailed(UpdateCycle::Failure failure, const QString& reason, bool userInitiated);
    void feedArrived(const UpdateFeed& feed, bool userInitiated);
    void showDialog(UpdateDialog* dialog);
    void endCycle();
    void takeHold();
    void scheduleNext();
    void scheduledCheck();

    Environment m_environment;
    QNetworkAccessManager* m_network;
    QTimer* m_schedule;
    QPointer<UpdateCycle> m_cycle;
    QPointer<UpdateDialog> m_dialog;
    bool m_started = false;
    bool m_waiting = false;
    bool m_holding = false;
    bool m_cycleRunning = false;
};

} // namespace Velmor
