/*
 * Notices when the GUI thread's event loop stops answering and reports the hang with that thread's
 * stack. A background thread queues numbered pings to the loop; when one stays unanswered past the
 * timeout, it marks a hang, signals the GUI thread to sample its own stack and writes a record to
 * disk in case the process never recovers. If the loop does answer, answered() removes the record
 * and files the report directly. Dispatcher signals let the thread sleep while the loop is idle.
 * Where both locks are held, m_recordMutex is taken before m_pingMutex.
 */
#include "VelmorDiagnostics/HangWatchdog.h"

#include "VelmorDiagnostics/HangRecord.h"
#include "VelmorDiagnostics/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <QAbstractEventDispatcher>
#include <QMetaObject>

#include <algorithm>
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
// The handler receives only the signal number, so it reaches the watchdog's buffers through these
// file-wide pointers. Each construction overwrites them, so samples go to the watchdog constructed
// last.
std::atomic<bool> sampled{false};
void** sampleFrames = nullptr;
std::atomic<int>* sampleCount = nullptr;

void onStackSignal(int)
{
    if (sampleFrames && sampleCount)
        sampleCount->store(backtrace(sampleFrames, 64));
    // Set last, so that once the watchdog thread sees it, the frames and their count are complete.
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
    // The first backtrace() may load a library and allocate memory, which must not happen inside a
    // signal handler.
    backtrace(warmUp, 4);
    sampleFrames = m_frames;
    sampleCount = &m_frameCount;
    struct sigaction action {};
    action.sa_handler = &onStackSignal;
    // Lets many system calls that the sampling signal interrupts resume instead of failing with
    // EINTR in the GUI thread.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(stackSignal, &action, nullptr);
    if (!m_options.recordFolder.isEmpty()) {
        QDir().mkpath(m_options.recordFolder);
        ::chmod(QFile::encodeName(m_options.recordFolder).constData(), 0700);
    }
    // The constructing thread is the one watched and signalled, so the watchdog must be created on
    // the GUI thread.
    m_guiThread = pthread_self();
    // Busy from the start; without a dispatcher to tell of waits, busy for good, and pinged every tick.
    m_busySince = std::max<Clock::rep>(1, Clock::now().time_since_epoch().count());
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        // Direct connections run the slot as the loop wakes or blocks; a queued call would itself
        // have to wait for the loop.
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &HangWatchdog::loopAwake,
                Qt::DirectConnection);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &HangWatchdog::loopAboutToBlock,
                Qt::DirectConnection);
    }
    // Started last, because run() uses the options and the state set up above.
    m_thread = std::thread([this] { run(); });
}

HangWatchdog::HangWatchdog(QObject* parent)
    : HangWatchdog(Options{}, File{}, parent)
{
}

HangWatchdog::~HangWatchdog()
{
    {
        // Changing the flag under the lock keeps the thread from missing the notification between
        // testing the flag and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_all();
    m_thread.join();
}

void HangWatchdog::loopAwake()
{
    // Keeps the start of the current busy stretch if the loop wakes again without having blocked
    // in between.
    if (m_busySince.load() != 0)
        return;
    // Zero stands for an idle loop, so a busy time is at least 1.
    m_busySince = std::max<Clock::rep>(1, Clock::now().time_since_epoch().count());
    // Sequentially consistent with the watchdog's own flag and test: one of the two sees the other.
    if (m_waitingForWork.load()) {
        std::lock_guard lock(m_mutex);
        m_condition.notify_all();
    }
}

void HangWatchdog::loopAboutToBlock()
{
    m_busySince = 0;
}

void HangWatchdog::run()
{
    Clock::time_point sentAt{};
    quint64 lastPing = 0;
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            // With no ping outstanding and an idle loop, the thread sleeps without a timeout, so
            // an idle application causes no periodic wakeups.
            if (!isPingPending() && m_busySince.load() == 0) {
                m_waitingForWork = true;
                m_condition.wait(lock, [&] { return m_stopping || m_busySince.load() != 0; });
                m_waitingForWork = false;
            }
            if (m_condition.wait_for(lock, m_options.tick, [&] { return m_stopping; }))
                return;
        }
        quint64 pending = 0;
        bool marked = false;
        {
            std::lock_guard lock(m_pingMutex);
            pending = m_pendingPing;
            marked = m_hangPing != 0;
            // Back to waiting for events since: it answers at once, no ping needed.
            if (!pending && m_busySince.load() == 0)
                continue;
            // Numbering starts at 1, which leaves 0 free to mean that no ping is pending.
            if (!pending)
                m_pendingPing = ++lastPing;
        }
        if (!pending) {
            sentAt = Clock::now();
            const Clock::time_point sent = sentAt;
            const quint64 ping = lastPing;
            // Runs in the loop of the thread this object belongs to, so the delay of the answer
            // measures that loop. The ping was registered before being queued, so its answer
            // always finds it pending.
            QMetaObject::invokeMethod(
                this, [this, ping, sent] { answered(ping, sent); }, Qt::QueuedConnection);
            continue;
        }
        // Checked about once per tick: with a timeout of 5 s and a tick of 1 s, a hang is noticed
        // roughly 5 to 6 s after the ping was sent.
        if (!marked && Clock::now() - sentAt > m_options.timeout) {
            if (m_options.beforeMarkingHang)
                m_options.beforeMarkingHang();
            // Once per hang, and only while the loop still stands still: an answer that came since the
            // look above would otherwise leave a hang marked for the next, quickly answered ping.
            if (!markHang(pending))
                continue;
            // Cleared first, so if the signal is not handled in time the stack comes out empty
            // instead of showing an earlier hang's.
            m_frameCount = 0;
            sampled = false;
            pthread_kill(m_guiThread, stackSignal);
            // Waits about 200 ms at most (100 times 2 ms), then goes on with or without a sample.
            for (int i = 0; i < 100 && !sampled; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!m_options.recordFolder.isEmpty())
                writeRecord(pending,
                            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt));
        }
    }
}

bool HangWatchdog::isPingPending()
{
    std::lock_guard lock(m_pingMutex);
    return m_pendingPing != 0;
}

bool HangWatchdog::markHang(quint64 ping)
{
    std::lock_guard lock(m_pingMutex);
    if (m_pendingPing != ping || m_hangPing != 0)
        return false;
    m_hangPing = ping;
    return true;
}

void HangWatchdog::answered(quint64 ping, Clock::time_point sentAt)
{
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt);
    bool wasHang = false;
    {
        std::lock_guard lock(m_pingMutex);
        if (m_pendingPing == ping)
            m_pendingPing = 0;
        wasHang = m_hangPing == ping;
        if (wasHang)
            m_hangPing = 0;
    }
    // The mark decides, not the measured wait: a late answer that arrives before the thread has
    // marked the hang files nothing.
    if (!wasHang)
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

void HangWatchdog::writeRecord(quint64 ping, std::chrono::milliseconds waited)
{
    HangRecord::Record record;
    record.build = m_options.build;
    record.time = QDateTime::currentSecsSinceEpoch();
    record.waitedMs = waited.count();
    record.stack = sampledStack();
    // Held across both the check and the write. answered() clears the mark before taking this
    // lock, so either the check sees that and writes nothing, or the removal waits and deletes the
    // finished file.
    std::lock_guard lock(m_recordMutex);
    bool stillHanging = false;
    {
        std::lock_guard pingLock(m_pingMutex);
        stillHanging = m_hangPing == ping;
    }
    // The loop may have answered meanwhile: then the report is filed and no record is wanted.
    if (stillHanging)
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
        // A frame without a known symbol keeps its address as its name, for example 0xff for 255,
        // so the stack has no nameless entries.
        if (!frame.function)
            frame.function = QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(m_frames[i]), 0, 16);
        trace.frames.push_back(frame);
    }
    return trace;
}

ErrorReporter::Pending HangWatchdog::reportOf(std::chrono::milliseconds duration) const
{
    // This is the stack sampled during the hang; when answered() gets here, the GUI thread has
    // already moved on.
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
