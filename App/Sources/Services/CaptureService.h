#pragma once

#include "PellorinCore/AppRule.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinStorage/ClipIngest.h"
#include "Services/IngestionQueue.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Pellorin {

class AppSettings;
class PasteboardMonitor;

// Owns clipboard capture for the application: the per-application rules (mirrored from the store, with
// the password managers seeded once), the pause switch, and one ingestion thread that stores every
// accepted clip in capture order and reports each result back on the GUI thread.
class CaptureService : public QObject {
    Q_OBJECT
public:
    static constexpr double pollInterval = 0.3; // seconds
    // At most this many queued clips go into one transaction, so that finishing waits for little.
    static constexpr std::size_t burstLimit = 100;

    // Ignore rules stored once for the common password managers, in this order.
    static const QList<AppRule>& seededRules();

    CaptureService(std::shared_ptr<ClipIngest> store, std::shared_ptr<PasteboardMonitor> monitor,
                   AppSettings& settings, QObject* parent = nullptr);
    ~CaptureService() override;

    // Once, from the root model's start: rules, seeding (only with the store on disk), ingestion, polling.
    void start(bool storageAvailable);

    bool isPaused() const { return m_isPaused; }
    void setPaused(bool paused);

    const QList<AppRule>& rules() const { return m_rules; }
    void setRule(const AppRule& rule);
    void removeRule(const QString& bundleID);

    // The quit path: stops polling, stores what is still queued (for at most `limit`) and ends the
    // ingestion thread. Clips left over when the time is up, and those the store could neither take nor
    // keep for the next start, are counted, logged and dropped.
    struct FinishResult {
        std::size_t stored = 0; // queued when finishing began and stored since
        std::size_t left = 0;
        bool operator==(const FinishResult&) const = default;
    };
    FinishResult finish(std::chrono::milliseconds limit);

    // The monitor's hand-off of a read clip: the second decision by the rules current now.
    void didCapture(const CapturedClip& clip);

    // Whether the failure is the disk (or the user's quota) being full.
    static bool isDiskFull(const std::exception& error);

signals:
    // A clip was stored or found again; on the GUI thread, in capture order.
    void stored(const ClipIngest::IngestResult& result);
    // Work on the rules failed: to be told to the user.
    void failed(const QString& operation, const std::exception& error);
    void rulesChanged();
    void pausedChanged();
    // A copy could not be stored for want of disk space; once per episode (until a copy is stored again).
    // From the ingestion thread.
    void diskFull();

private:
    void seedDefaultRulesIfNeeded();
    // seedAfterUpgrade: the ingestion thread first waits for the store's schema steps, then has the
    // default rules seeded.
    void startIngestion(bool seedAfterUpgrade = false);
    void seedAfterTheUpgrade();
    void reloadRules();
    void setRules(const QList<AppRule>& rules);
    void storeKeptCopies();
    // Copies that the store can no longer take in this run; those not kept count as lost.
    void keepForNextStart(const std::vector<IngestionQueue::Entry>& entries);
    void ingestLoop();
    void handle(const IngestionQueue::Entry& entry, const ClipIngest::QueuedResult& outcome);
    void deliver(const ClipIngest::IngestResult& result);

    std::shared_ptr<ClipIngest> m_store;
    std::shared_ptr<PasteboardMonitor> m_monitor;
    AppSettings& m_settings;
    QList<AppRule> m_rules;
    // m_rules, and the seeded applications' rules under their window names. The monitor's filter reads them
    // on the pasteboard's thread too (a copy made with no window in front), so they are replaced whole
    // under the lock.
    struct MatchRules {
        std::mutex lock;
        QList<AppRule> rules;
    };
    std::shared_ptr<MatchRules> m_matchRules = std::make_shared<MatchRules>();
    QList<AppRule> matchRules() const;
    bool m_isPaused = false;

    std::shared_ptr<IngestionQueue> m_queue;
    std::thread m_worker;
    std::mutex m_mutex; // guards the fields below
    std::condition_variable m_changed;
    bool m_finishing = false;
    bool m_workerDone = false;
    std::uint64_t m_deliveriesDone = 0;
    std::atomic<std::size_t> m_ingested{0};
    // Copies neither stored nor kept for the next start.
    std::atomic<std::size_t> m_lost{0};
    std::atomic<bool> m_diskFull{false};
};

} // namespace Pellorin
