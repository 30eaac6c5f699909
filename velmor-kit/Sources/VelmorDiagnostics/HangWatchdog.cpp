#include "VelmorDiagnostics/HangWatchdog.h"

#include "VelmorDiagnostics/HangRecord.h"
#include "VelmorDiagnostics/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <QMetaObject>

#include <csignal>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/stat.h>

namespace Velmor {

namespace {

using Clock = std::chrono::steady_clock;

// The GUI thread's stack is taken by a signal sent to that thread: its handler only walks the stack
// (the walker was loaded beforehand) into the watchdog's buffer.
const int stackSignal = SIGRTMIN + 3;
std::atomic<bool> sampled{false};
void** sampleFrames = nullptr;
std::atomic<int>* sampleCount = nullptr;

void onStackSignal(int)
{
    if (sampleFrames && sampleCount)
        sampleCount->store(backtrace(sampleFrames, 64));
    sampled = true;
}

} // namespace

HangWatchdog::HangWatchdog(Options options, File file, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_file(std::move(file))
{
    if (!m_file)
        m_file = [](const ErrorReporter::Pending& pending) {
            ErrorReporter::report(pending, ErrorReporter::Policy::always);
        };
    void* warmUp[4];
    backtrace(warmUp, 4);
    sampleFrames = m_frames;
    sampleCount = &m_frameCount;
    struct sigaction action {};
    action.sa_handler = &onStackSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(stackSignal, &action, nullptr);
    if (!m_options.recordFolder.isEmpty()) {
        QDir().mkpath(m_options.recordFolder);
        ::chmod(QFile::encodeName(m_options.recordFolder).constData(), 0700);
    }
    m_guiThread = pthread_self();
    m_thread = std::thread([this] { run(); });
}

HangWatchdog::HangWatchdog(QObject* parent)
    : HangWatchdog(Options{}, File{}, parent)
{
}

HangWatchdog::~HangWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_all();
    m_thread.join();
}

void HangWatchdog::run()
{
    Clock::time_point sentAt{};
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            if (m_condition.wait_for(lock, m_options.tick, [&] { return m_stopping; }))
                return;
        }
        if (!m_pingPending.exchange(true)) {
            sentAt = Clock::now();
            const Clock::time_point sent = sentAt;
            QMetaObject::invokeMethod(
                this, [this, sent] { answered(sent); }, Qt::QueuedConnection);
            continue;
        }
        if (!m_inHang && Clock::now() - sentAt > m_options.timeout) {
            // Once per hang: the stack of the moment it was noticed.
            m_inHang = true;
            m_frameCount = 0;
            sampled = false;
            pthread_kill(m_guiThread, stackSignal);
            for (int i = 0; i < 100 && !sampled; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!m_options.recordFolder.isEmpty())
                writeRecord(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt));
        }
    }
}

void HangWatchdog::answered(Clock::time_point sentAt)
{
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt);
    m_pingPending = false;
    if (!m_inHang.exchange(false))
        return;
    ++m_reported;
    if (!m_options.recordFolder.isEmpty()) {
        // Reported now, so the record would only report it twice.
        std::lock_guard lock(m_recordMutex);
        HangRecord::remove(m_options.recordFolder);
    }
    Log::warn(
        QStringLiteral("The application did not respond for %1 s").arg(waited.count() / 1000.0, 0, 'f', 1));
    m_file(reportOf(waited));
}

void HangWatchdog::writeRecord(std::chrono::milliseconds waited)
{
    HangRecord::Record record;
    record.build = m_options.build;
    record.time = QDateTime::currentSecsSinceEpoch();
    record.waitedMs = waited.count();
    record.stack = sampledStack();
    std::lock_guard lock(m_recordMutex);
    // The loop may have answered meanwhile: then the report is filed and no record is wanted.
    if (m_inHang)
        HangRecord::write(m_options.recordFolder, record);
}

ReportEvent::StackTrace HangWatchdog::sampledStack() const
{
    ReportEvent::StackTrace trace;
    const int count = std::min(m_frameCount.load(), 64);
    for (int i = 0; i < count; ++i) {
        ReportEvent::Frame frame;
        Dl_info info{};
        if (dladdr(m_frames[i], &info) != 0) {
            if (info.dli_fname)
                frame.package = QString::fromUtf8(info.dli_fname);
            if (info.dli_sname)
                frame.function = QString::fromUtf8(info.dli_sname);
        }
        if (!frame.function)
            frame.function = QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(m_frames[i]), 0, 16);
        trace.frames.push_back(frame);
    }
    return trace;
}

ErrorReporter::Pending HangWatchdog::reportOf(std::chrono::milliseconds duration) const
{
    const ReportEvent::StackTrace trace = sampledStack();
    ErrorReporter::Pending pending;
    const QString seconds = QString::number(duration.count() / 1000.0, 'f', 1);
    pending.message =
        QStringLiteral("Application hang: the main thread did not respond for %1 s").arg(seconds);
    pending.level = ErrorReporter::Level::error;
    pending.group = QStringLiteral("hang");
    pending.extra = {{QStringLiteral("seconds"), seconds}};
    pending.exceptions.push_back({QStringLiteral("AppHang"), pending.message, trace});
    return pending;
}

} // namespace Velmor
