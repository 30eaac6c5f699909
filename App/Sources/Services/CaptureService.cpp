#include "Services/CaptureService.h"

#include "Support/AppSettings.h"
#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/CaptureFilter.h"
#include "PellorinCore/Log.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/FileError.h"
#include "Support/ReportPolicy.h"
#include "VelmorDiagnostics/CrashCapture.h"
#include "VelmorDiagnostics/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

namespace Pellorin {

using Velmor::Log;

namespace {

// "inserted(<id>)" or "updated(<id>)".
QString resultText(const ClipIngest::IngestResult& result)
{
    const QString kind = result.kind == ClipIngest::IngestResult::Kind::inserted ? QStringLiteral("inserted")
                                                                                 : QStringLiteral("updated");
    return kind + QLatin1Char('(') + result.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char(')');
}

struct SeededApp {
    QString bundleID;
    QString name;
    // The window classes and instance names the application's windows carry: an AppImage or a tarball
    // comes without a desktop file, and then the window is all there is to know it by.
    QStringList windowNames;
};

const QList<SeededApp>& seededApps()
{
    // Desktop-file ids, which is what identifies the application in front here.
    static const QList<SeededApp> apps = {
        {"org.gnome.seahorse.Application", "Passwords and Keys", {"seahorse"}},
        {"org.kde.kwalletmanager5", "KWalletManager", {"kwalletmanager5", "kwalletmanager"}},
        {"1password", "1Password", {"1password"}},
        {"org.gnome.World.Secrets", "Secrets", {"secrets", "gnome-passwordsafe"}},
        {"bitwarden", "Bitwarden", {"bitwarden"}},
        {"org.keepassxc.KeePassXC", "KeePassXC", {"keepassxc"}},
        {"keepass2", "KeePass", {"keepass2", "keepass"}},
        {"com.bitwarden.desktop", "Bitwarden", {"bitwarden"}},
        {"qtpass", "QtPass", {"qtpass"}},
        {"enpass", "Enpass", {"enpass"}},
        {"nordpass", "NordPass", {"nordpass"}},
        {"proton-pass", "Proton Pass", {"proton pass", "proton-pass"}},
    };
    return apps;
}

// The rules as they are matched: each rule of a seeded application also under its window names, after
// all the user's rules, so that a rule of the user's own for one of these names comes first.
QList<AppRule> withWindowNames(const QList<AppRule>& rules)
{
    QList<AppRule> result = rules;
    for (const AppRule& rule : rules) {
        for (const SeededApp& app : seededApps()) {
            if (rule.bundleID.compare(app.bundleID, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString& name : app.windowNames)
                result.append(AppRule{name, rule.appName, rule.action});
        }
    }
    return result;
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Velmor::Error& known) {
        return known.isCancellation();
    } catch (...) {
        return false;
    }
}

} // namespace

bool CaptureService::isDiskFull(const std::exception& error)
{
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error))
        return database->primaryResultCode() == SQLITE_FULL;
    if (const auto* file = dynamic_cast<const FileError*>(&error))
        return file->code() == ENOSPC || file->code() == EDQUOT;
    return false;
}

const QList<AppRule>& CaptureService::seededRules()
{
    static const QList<AppRule> rules = [] {
        QList<AppRule> list;
        // As the store keeps them: ids are compared without regard to case, and stored folded.
        for (const SeededApp& app : seededApps())
            list.append(AppRule{app.bundleID.toCaseFolded(), app.name, AppRuleAction::ignore});
        return list;
    }();
    return rules;
}

CaptureService::CaptureService(std::shared_ptr<ClipIngest> store, std::shared_ptr<PasteboardMonitor> monitor,
                               AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_monitor(std::move(monitor))
    , m_settings(settings)
{
}

CaptureService::~CaptureService()
{
    if (m_worker.joinable())
        finish(std::chrono::milliseconds(0));
}

void CaptureService::start(bool storageAvailable)
{
    reloadRules();
    // A store whose schema steps still run takes no write until they end, and the seeding must not hold
    // up the start for that long. The seeded rules hold from now on all the same; they are stored once the
    // steps have ended.
    const bool seedLater = storageAvailable && m_store->isUpgrading() && !m_settings.didSeedAppRules();
    if (seedLater) {
        QList<AppRule> rules = m_rules;
        for (const AppRule& seeded : seededRules()) {
            if (std::none_of(rules.cbegin(), rules.cend(),
                             [&](const AppRule& rule) { return rule.bundleID == seeded.bundleID; }))
                rules.append(seeded);
        }
        setRules(rules);
    } else if (storageAvailable) {
        seedDefaultRulesIfNeeded();
    }
    startIngestion(seedLater);
    m_monitor->setSourceFilter([rules = m_matchRules](const std::optional<QString>& source) {
        QList<AppRule> current;
        {
            std::lock_guard lock(rules->lock);
            current = rules->rules;
        }
        return CaptureFilter::decision(source, current) == CaptureDecision::ignore;
    });
    connect(m_monitor.get(), &PasteboardMonitor::captured, this, &CaptureService::didCapture,
            Qt::UniqueConnection);
    m_monitor->start(pollInterval);
}

void CaptureService::setPaused(bool paused)
{
    // The monitor's flag is what the poll tests: it follows every assignment, changed or not.
    m_monitor->isPaused = paused;
    if (m_isPaused == paused)
        return;
    m_isPaused = paused;
    emit pausedChanged();
}

void CaptureService::setRules(const QList<AppRule>& rules)
{
    if (m_rules == rules)
        return;
    m_rules = rules;
    {
        const QList<AppRule> matching = withWindowNames(rules);
        std::lock_guard lock(m_matchRules->lock);
        m_matchRules->rules = matching;
    }
    // Copies made from here on are judged by the new rules before anything of them is read.
    m_monitor->sourceRulesChanged();
    emit rulesChanged();
}

QList<AppRule> CaptureService::matchRules() const
{
    std::lock_guard lock(m_matchRules->lock);
    return m_matchRules->rules;
}

void CaptureService::reloadRules()
{
    try {
        setRules(m_store->appRules());
    } catch (const std::exception& error) {
        emit failed(QStringLiteral("Loading app rules"), error);
    }
}

void CaptureService::setRule(const AppRule& rule)
{
    try {
        m_store->setAppRule(rule, QDateTime::currentDateTimeUtc());
    } catch (const std::exception& error) {
        emit failed(QStringLiteral("Saving app rule"), error);
    }
    reloadRules();
}

void CaptureService::removeRule(const QString& bundleID)
{
    try {
        m_store->removeAppRule(bundleID, QDateTime::currentDateTimeUtc());
    } catch (const std::exception& error) {
        emit failed(QStringLiteral("Removing app rule"), error);
    }
    reloadRules();
}

void CaptureService::seedDefaultRulesIfNeeded()
{
    if (m_settings.didSeedAppRules())
        return;
    int stored = 0;
    for (const AppRule& rule : seededRules()) {
        try {
            m_store->setAppRule(rule, QDateTime::currentDateTimeUtc());
            ++stored;
        } catch (const std::exception& error) {
            emit failed(QStringLiteral("Seeding app rule"), error);
        }
    }
    // Only a complete seeding counts; otherwise the next start with the store on disk tries all again.
    if (stored == seededRules().size())
        m_settings.setDidSeedAppRules(true);
    reloadRules();
}

void CaptureService::didCapture(const CapturedClip& clip)
{
    if (!m_queue)
        return;
    bool plainTextOnly = false;
    switch (CaptureFilter::decision(clip.sourceAppBundleID, matchRules())) {
    case CaptureDecision::ignore:
        return;
    case CaptureDecision::recordPlainTextOnly:
        plainTextOnly = true;
        break;
    case CaptureDecision::record:
        break;
    }
    if (m_queue->put({clip, plainTextOnly}) == IngestionQueue::Put::full)
        Log::warn(
            QStringLiteral("Capture: a copy of %1 bytes is not stored: copies of %2 bytes in all already "
                           "wait for the history, which takes none for now")
                .arg(clip.totalSize())
                .arg(m_queue->bytes()));
}

void CaptureService::startIngestion(bool seedAfterUpgrade)
{
    if (m_queue)
        return;
    m_queue = std::make_shared<IngestionQueue>();
    m_worker = std::thread([this, seedAfterUpgrade] {
        Velmor::CrashCapture::prepareThread();
        if (seedAfterUpgrade)
            seedAfterTheUpgrade();
        storeKeptCopies();
        ingestLoop();
    });
}

void CaptureService::seedAfterTheUpgrade()
{
    try {
        m_store->awaitUpgrade();
    } catch (const std::exception&) {
        return; // stopped by the quit: the next start seeds
    }
    // Posted to this object: dropped should it be gone first (it outlives this thread anyway).
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Not into a history that went on in memory: the next start with the file seeds it.
            if (!m_store->isFallenBackToMemory())
                seedDefaultRulesIfNeeded();
        },
        Qt::QueuedConnection);
}

void CaptureService::storeKeptCopies()
{
    // Made before any copy of this run, so stored before them.
    try {
        m_store->storeKeptCopies();
    } catch (const Velmor::Error& error) {
        // Stopped by a quit during the upgrade: they stay kept, with this run's copies after them.
        if (!error.isCancellation())
            Log::error(QStringLiteral("Capture: copies kept from the last run could not be stored: ") +
                           Log::describe(error),
                       reportPolicy(error));
    } catch (const std::exception& error) {
        Log::error(QStringLiteral("Capture: copies kept from the last run could not be stored: ") +
                       Log::describe(error),
                   reportPolicy(error));
    }
}

void CaptureService::keepForNextStart(const std::vector<IngestionQueue::Entry>& entries)
{
    QList<ClipIngest::QueuedClip> clips;
    for (const IngestionQueue::Entry& entry : entries)
        clips.append({entry.clip, entry.plainTextOnly});
    qsizetype kept = 0;
    try {
        kept = m_store->keepForNextStart(clips);
    } catch (const std::exception& error) {
        Log::error(
            QStringLiteral("Capture: copies made during the database upgrade could not be kept for the "
                           "next start: ") +
                Log::describe(error),
            reportPolicy(error));
    }
    m_lost += entries.size() - std::size_t(kept);
}

void CaptureService::ingestLoop()
{
    const std::shared_ptr<ClipIngest> store = m_store;
    // Clips that queued up while the store was busy go in together, in one transaction: a burst of
    // copies then waits for one commit instead of one per copy. Each keeps the result it would have had
    // alone. Once finishing runs out of time the queue is emptied, so the loop ends after this burst.
    for (;;) {
        std::vector<IngestionQueue::Entry> entries = m_queue->takeUpTo(burstLimit);
        if (entries.empty())
            break;
        // The quit stopped the store's schema steps: nothing more is stored by this run, and what was
        // copied meanwhile is kept for the next start instead.
        if (store->isUpgradeStopped()) {
            keepForNextStart(entries);
            continue;
        }
        if (entries.size() == 1) {
            ClipIngest::QueuedResult outcome;
            try {
                outcome.result = store->ingest(entries.front().clip, entries.front().plainTextOnly);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            if (outcome.error && isCancellation(outcome.error) && store->isUpgradeStopped())
                keepForNextStart(entries);
            else
                handle(entries.front(), outcome);
            continue;
        }
        QList<ClipIngest::QueuedClip> clips;
        clips.reserve(qsizetype(entries.size()));
        for (const IngestionQueue::Entry& entry : entries)
            clips.append({entry.clip, entry.plainTextOnly});
        QList<ClipIngest::QueuedResult> outcomes;
        try {
            outcomes = store->ingest(clips);
        } catch (...) {
            outcomes =
                QList<ClipIngest::QueuedResult>(clips.size(), {std::nullopt, std::current_exception()});
        }
        std::vector<IngestionQueue::Entry> cancelled;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ClipIngest::QueuedResult& outcome = outcomes[qsizetype(i)];
            if (outcome.error && isCancellation(outcome.error) && store->isUpgradeStopped())
                cancelled.push_back(entries[i]);
            else
                handle(entries[i], outcome);
        }
        if (!cancelled.empty())
            keepForNextStart(cancelled);
    }
    std::lock_guard lock(m_mutex);
    m_workerDone = true;
    m_changed.notify_all();
}

void CaptureService::handle(const IngestionQueue::Entry& entry, const ClipIngest::QueuedResult& outcome)
{
    if (outcome.error) {
        try {
            std::rethrow_exception(outcome.error);
        } catch (const std::exception& error) {
            if (isDiskFull(error)) {
                // One line and one word to the user for the whole episode, not one per copy.
                if (!m_diskFull.exchange(true)) {
                    Log::error(
                        QStringLiteral("Capture: the disk is full; copies are not stored until space is "
                                       "freed: ") +
                            Log::describe(error),
                        reportPolicy(error));
                    emit diskFull();
                }
                return;
            }
            Log::error(QStringLiteral("Capture: ingest failed: ") + Log::describe(error),
                       reportPolicy(error));
        } catch (...) {
            Log::error(QStringLiteral("Capture: ingest failed: unknown error"),
                       Velmor::ErrorReporter::Policy::always);
        }
        return;
    }
    ++m_ingested;
    // Space was freed: a full disk met again is a new episode, told again.
    m_diskFull = false;
    if (!outcome.result)
        return;
    PellorinLog::capture().info(QStringLiteral("Captured %1 flavors: %2")
                                    .arg(entry.clip.flavors.size())
                                    .arg(resultText(*outcome.result)));
    deliver(*outcome.result);
}

// Hands one result to the GUI thread and waits until it has been handled there, so that results arrive
// in capture order and the next clip is stored only afterwards. While quitting, the GUI thread is busy
// waiting for us: results are then no longer handed over.
void CaptureService::deliver(const ClipIngest::IngestResult& result)
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return;
        ticket = m_deliveriesDone + 1;
    }
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            emit stored(result);
            std::lock_guard lock(m_mutex);
            ++m_deliveriesDone;
            m_changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_deliveriesDone >= ticket || m_finishing; });
}

CaptureService::FinishResult CaptureService::finish(std::chrono::milliseconds limit)
{
    m_monitor->stop();
    if (!m_queue)
        return {};
    const std::size_t ingestedBefore = m_ingested;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A copy being read right now was made before the quit: let its read come back and queue it.
    while (m_monitor->isReading() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    disconnect(m_monitor.get(), &PasteboardMonitor::captured, this, &CaptureService::didCapture);
    m_queue->close();
    std::size_t left = 0;
    {
        std::unique_lock lock(m_mutex);
        m_finishing = true;
        m_changed.notify_all();
        if (!m_changed.wait_until(lock, deadline, [this] { return m_workerDone; })) {
            left = m_queue->discard();
        }
    }
    if (m_worker.joinable())
        m_worker.join();
    const FinishResult result{m_ingested - ingestedBefore, left + m_lost.exchange(0)};
    if (result.left > 0) {
        Log::warn(
            QStringLiteral("Capture: %1 queued clips could not be stored before quitting").arg(result.left));
    }
    return result;
}

} // namespace Pellorin
