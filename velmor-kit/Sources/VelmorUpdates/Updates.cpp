/*
 * Runs update checks one at a time, on request or by timer, and shows their outcome. start() must
 * succeed first; then checkForUpdates(), scheduledCheck() and appBecameIdle() all lead to
 * beginCycle(), whose UpdateCycle reports to feedArrived() or cycleFailed(). Those either show a
 * dialog, whose closing calls endCycle(), or call endCycle() directly. m_cycleRunning spans that
 * whole path, dialog included, and m_holding records the single hold that endCycle() gives back.
 * The userInitiated flag decides whether an uneventful or failed check is shown or stays silent.
 */
#include "VelmorUpdates/Updates.h"

#include "BuildInfo.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSystem/AppWindows.h"
#include "VelmorSystem/UserDefaults.h"
#include "VelmorUpdates/UpdateDialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTimer>

#include <stdexcept>

#include <algorithm>

namespace Velmor {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("VelmorUpdates", text);
}

} // namespace

Updates::Environment Updates::Environment::standard(AppWindows& windows)
{
    Environment environment;
    environment.buildFeedURL = QString::fromUtf8(BuildInfo::feedURL);
    environment.buildPublicKey = QString::fromUtf8(BuildInfo::updatePublicKey);
    // Settings are opened anew on each call, so callers that make several changes keep the
    // returned object for the duration.
    environment.defaults = [] { return UserDefaults::open(); };
    environment.openPage = [](const QUrl& page) { QDesktopServices::openUrl(page); };
    environment.currentVersion = [] { return QCoreApplication::applicationVersion(); };
    environment.windows = &windows;
    return environment;
}

Updates::Updates(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_network(new QNetworkAccessManager(this))
    , m_schedule(new QTimer(this))
{
    // The windows pointer is used later without null checks, so a missing one is refused here.
    if (!m_environment.windows)
        throw std::invalid_argument("Updates::Environment lacks its windows");
    // The manager leaves finished replies alone; whoever starts a request has to dispose of its
    // reply.
    m_network->setAutoDeleteReplies(false);
    m_schedule->setSingleShot(true);
    connect(m_schedule, &QTimer::timeout, this, &Updates::scheduledCheck);
}

Updates::~Updates()
{
    // The dialog has no parent, so it would otherwise stay open after its owner is gone. The
    // QPointer is null if it already deleted itself.
    if (m_dialog)
        delete m_dialog.data();
    if (m_holding)
        m_environment.windows->release();
}

QString Updates::menuTitle()
{
    return localized("Check for Updates…");
}

QString Updates::settingsTitle()
{
    return localized("Check for updates automatically");
}

QString Updates::settingsHint()
{
    return localized("Once a day. A new version is shown with its news; it installs only when you agree.");
}

std::optional<QString> Updates::feedURLOverride() const
{
    const QVariant value = m_environment.defaults()->value(UpdateConfiguration::feedOverrideKey);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void Updates::start()
{
    if (m_started)
        return;
    QString why;
    // The configuration is only tested here and then dropped; beginCycle() builds it again, so a
    // feed override changed later takes effect. On failure m_started stays false, which keeps the
    // other entry points inert and allows another start().
    if (!UpdateConfiguration::make(m_environment.buildFeedURL, m_environment.buildPublicKey,
                                   feedURLOverride(), &why)) {
        // A build made without a feed is meant to have no checker: saying so is news, not a fault. A feed
        // with a missing or broken key, or an address that is not https, is a mistake in the build.
        if (m_environment.buildFeedURL.isEmpty())
            Log::info(why);
        else
            Log::warn(why);
        return;
    }
    m_started = true;
    if (automaticallyChecks())
        scheduleNext();
}

bool Updates::canCheckForUpdates() const
{
    return m_started && !m_cycleRunning;
}

bool Updates::isConfigured() const
{
    QString why;
    return UpdateConfiguration::make(m_environment.buildFeedURL, m_environment.buildPublicKey,
                                     feedURLOverride(), &why)
        .has_value();
}

bool Updates::automaticallyChecks() const
{
    return m_environment.defaults()->value(automaticChecksKey, false).toBool();
}

void Updates::setAutomaticallyChecks(bool on)
{
    const auto defaults = m_environment.defaults();
    // Stored even before start(), which reads it back to decide whether to schedule.
    defaults->setValue(automaticChecksKey, on);
    defaults->sync();
    if (!m_started)
        return;
    if (on)
        scheduleNext();
    else
        m_schedule->stop();
}

bool Updates::isScheduled() const
{
    return m_schedule->isActive();
}

void Updates::scheduleNext()
{
    const QDateTime last = m_environment.defaults()->value(lastCheckKey).toDateTime();
    qint64 wait = m_environment.checkInterval.count();
    // Time left until the last check plus the interval, kept within 0 and one interval. With 24
    // hours, a check 20 hours ago leaves 4 hours and one 30 hours ago leaves 0. A stored time 5
    // hours in the future, as after a clock change, would give 29 hours and is cut to 24.
    if (last.isValid())
        wait = std::clamp<qint64>(QDateTime::currentDateTimeUtc().msecsTo(last.addMSecs(wait)), 0, wait);
    else
        wait = 0;
    // An overdue or first-ever check still waits for firstCheckDelay, one minute by default.
    m_schedule->start(std::max<qint64>(wait, m_environment.firstCheckDelay.count()));
}

void Updates::scheduledCheck()
{
    // The stored setting may have changed without setAutomaticallyChecks() stopping the timer.
    // Returning here also leaves the single-shot timer unarmed.
    if (!automaticallyChecks())
        return;
    if (!m_cycleRunning) {
        const auto defaults = m_environment.defaults();
        // Written before the fetch, so a failed attempt counts as well and a relaunch does not
        // repeat it at once. Checks the user starts do not touch this time.
        defaults->setValue(lastCheckKey, QDateTime::currentDateTimeUtc());
        defaults->sync();
        beginCycle(false);
    }
    // Armed again even when a running cycle made this turn a no-op; the next attempt then comes a
    // full interval later.
    m_schedule->start(m_environment.checkInterval);
}

void Updates::checkForUpdates()
{
    if (!m_started)
        return;
    // The callback may outlive this object, hence the QPointer.
    m_environment.windows->activate(nullptr, [self = QPointer<Updates>(this)] {
        if (!self)
            return;
        // The hold is taken only if a new cycle will begin. beginCycle() is called either way,
        // because with a cycle running it brings the open dialog forward.
        if (self->canCheckForUpdates() && !self->m_holding)
            self->takeHold();
        self->beginCycle(true);
    });
}

void Updates::appBecameIdle()
{
    if (!m_waiting || !m_started)
        return;
    // Only the fact that something waits was remembered, not the release, so the feed is fetched
    // again. Passing true below skips the busy test and makes the outcome visible, even if it is a
    // failure.
    m_waiting = false;
    if (canCheckForUpdates() && !m_holding)
        takeHold();
    beginCycle(true);
}

void Updates::takeHold()
{
    m_holding = true;
    m_environment.windows->hold();
}

void Updates::beginCycle(bool userInitiated)
{
    if (m_cycleRunning) {
        // A check while a cycle runs brings its dialog forward instead of starting a second one.
        if (m_dialog) {
            m_dialog->raise();
            m_dialog->activateWindow();
        }
        return;
    }
    // Set before the configuration is built, because endCycle() does nothing unless a cycle is
    // marked as running.
    m_cycleRunning = true;
    QString why;
    const std::optional<UpdateConfiguration> configuration = UpdateConfiguration::make(
        m_environment.buildFeedURL, m_environment.buildPublicKey, feedURLOverride(), &why);
    if (!configuration) {
        cycleFailed(UpdateCycle::Failure::notConfigured, why, userInitiated);
        return;
    }
    auto* cycle = new UpdateCycle(m_network, *configuration, m_environment.cycleDeadline, this);
    m_cycle = cycle;
    // Deletion is deferred because the cycle is still emitting this signal; deleting it here would
    // destroy the sender under its own call.
    connect(cycle, &UpdateCycle::succeeded, this, [this, cycle, userInitiated](const UpdateFeed& feed) {
        cycle->deleteLater();
        feedArrived(feed, userInitiated);
    });
    connect(cycle, &UpdateCycle::failed, this,
            [this, cycle, userInitiated](UpdateCycle::Failure failure, const QString& reason) {
                cycle->deleteLater();
                cycleFailed(failure, reason, userInitiated);
            });
    cycle->start();
}

void Updates::cycleFailed(UpdateCycle::Failure failure, const QString& reason, bool userInitiated)
{
    Log::info(reason);
    Log::info(QStringLiteral("Обновления: проверка остановлена (%1 %2)")
                  .arg(UpdateCycle::errorDomain)
                  .arg(static_cast<int>(failure)));
    // A failed scheduled check leaves only log lines; the user is told only about checks they
    // asked for.
    if (userInitiated) {
        showDialog(UpdateDialog::checkFailed());
        return;
    }
    endCycle();
}

void Updates::feedArrived(const UpdateFeed& feed, bool userInitiated)
{
    const QString current = m_environment.currentVersion();
    const QList<UpdateFeed::Release> newer = feed.newerThan(current);
    if (newer.isEmpty()) {
        if (userInitiated)
            showDialog(UpdateDialog::upToDate(current));
        else
            endCycle();
        return;
    }
    const QString version = newer.first().version;
    // The cycle ends without a dialog and m_waiting stays set until appBecameIdle() starts a new
    // one.
    if (!userInitiated && isBusy && isBusy()) {
        m_waiting = true;
        Log::info(QStringLiteral("Обновления: версия %1 ждёт, пока приложение занято").arg(version));
        endCycle();
        return;
    }
    Log::info(QStringLiteral("Обновления: показываю версию %1").arg(version));
    // A scheduled check runs without a hold until it has something to show; one the user started
    // normally has it already.
    if (!m_holding)
        takeHold();
    showDialog(UpdateDialog::available(newer, current, m_environment.openPage));
    if (userInitiated)
        m_environment.windows->activate(m_dialog);
}

void Updates::showDialog(UpdateDialog* dialog)
{
    m_dialog = dialog;
    // Fires for Download, Later and Ok alike, so every way of answering ends the cycle.
    connect(dialog, &QDialog::finished, this, [this] { endCycle(); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void Updates::endCycle()
{
    if (!m_cycleRunning)
        return;
    // The state is reset before cycleEnded is emitted, so a slot that asks canCheckForUpdates() or
    // starts another check finds the checker free. The guard above makes a second call harmless,
    // so the hold is not released twice.
    m_cycleRunning = false;
    m_dialog = nullptr;
    if (m_holding) {
        m_holding = false;
        m_environment.windows->release();
    } else {
        m_environment.windows->returnToMenuBarIfIdle();
    }
    emit cycleEnded();
}

} // namespace Velmor
