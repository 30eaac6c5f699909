#pragma once

#include "VelmorDiagnostics/ErrorReporter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace Velmor {

// Watches whether the GUI thread's event loop answers: while the loop is at work, a thread of its own
// posts a ping to it every tick, and when one stays unanswered past the timeout the GUI thread's stack is
// taken once. When the loop answers again, one "hang" report is filed with that stack and how long the loop
// stood still; in between, a hang record on disk stands for that report should the process be ended first.
// A loop that waits for events cannot hang until one wakes it: meanwhile the watchdog sleeps and pings
// nothing, so an idle program is not woken by its own watchdog. Created and destroyed on the GUI thread.
class HangWatchdog : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds timeout{5000};
        std::chrono::milliseconds tick{250};
        // Where a hang record waits while the loop stands still, so a hang ended by a kill is reported
        // at the next start (HangRecord). None when empty.
        QString recordFolder{};
        QByteArray build{};
        // For tests: runs on the watchdog's thread when a ping has been found overdue, before the hang is
        // marked.
        std::function<void()> beforeMarkingHang{};
    };
    using File = std::function<void(const ErrorReporter::Pending&)>;

    // `file` receives each hang report on the GUI thread; by default the error reporter files it.
    HangWatchdog(Options options, File file, QObject* parent = nullptr);
    // The 5 s timeout, reports filed with the error reporter.
    explicit HangWatchdog(QObject* parent = nullptr);
    ~HangWatchdog() override;

    int hangsReported() const { return m_reported; }

private:
    void run();
    void answered(quint64 ping, std::chrono::steady_clock::time_point sentAt);
    // Marks the hang of this ping, unless the loop has answered it meanwhile.
    bool markHang(quint64 ping);
    ErrorReporter::Pending reportOf(std::chrono::milliseconds duration) const;
    ReportEvent::StackTrace sampledStack() const;
    void writeRecord(quint64 ping, std::chrono::milliseconds waited);

    Options m_options;
    File m_file;
    int m_reported = 0;
    // The ping the loop has not answered yet, and the ping whose hang was marked (0: none). Changed
    // together under m_pingMutex: a hang is marked only while its very ping is still pending.
    std::mutex m_pingMutex;
    quint64 m_pendingPing = 0;
    quint64 m_hangPing = 0;
    bool isPingPending();
    // When the loop last woke from waiting for events (steady clock ticks), 0 while it waits.
    void loopAwake();
    void loopAboutToBlock();
    std::atomic<std::chrono::steady_clock::rep> m_busySince{0};
    // The watchdog waits for the loop to wake: the loop's next wake tells it.
    std::atomic<bool> m_waitingForWork{false};
    std::atomic<int> m_frameCount{0};
    void* m_frames[64] = {};
    std::mutex m_mutex;
    // Orders the record's writing (watchdog thread) against its removal once the loop answers.
    std::mutex m_recordMutex;
    std::condition_variable m_condition;
    bool m_stopping = false;
    pthread_t m_guiThread{};
    std::thread m_thread;
};

} // namespace Velmor
