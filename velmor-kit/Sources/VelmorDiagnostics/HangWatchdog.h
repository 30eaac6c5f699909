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

// Watches whether the GUI thread's event loop answers: a thread of its own posts a ping to the loop every
// tick, and when one stays unanswered past the timeout the GUI thread's stack is taken once. When the
// loop answers again, one "hang" report is filed with that stack and how long the loop stood still; in
// between, a hang record on disk stands for that report should the process be ended first.
// Created and destroyed on the GUI thread.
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
    void answered(std::chrono::steady_clock::time_point sentAt);
    ErrorReporter::Pending reportOf(std::chrono::milliseconds duration) const;
    ReportEvent::StackTrace sampledStack() const;
    void writeRecord(std::chrono::milliseconds waited);

    Options m_options;
    File m_file;
    int m_reported = 0;
    std::atomic<bool> m_pingPending{false};
    std::atomic<bool> m_inHang{false};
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
