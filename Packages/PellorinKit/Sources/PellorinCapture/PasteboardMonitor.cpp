#include "PellorinCapture/PasteboardMonitor.h"

#include "PellorinCapture/PasteboardReader.h"
#include "PellorinCore/Log.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Workspace/Workspace.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace Pellorin {

PasteboardMonitor::PasteboardMonitor(Platform::Pasteboard& pasteboard, Platform::Workspace& workspace,
                                     QObject* parent)
    : QObject(parent)
    , m_pasteboard(pasteboard)
    , m_workspace(workspace)
    , m_lastChangeCount(pasteboard.changeCount())
{
    // Contents carrying these are never read, so the pasteboard need not fetch anything to list them.
    QSet<QString> refused = PasteboardTypes::concealedMarkers();
    refused.insert(PasteboardTypes::ownMarker);
    m_pasteboard.setRefusedTypes(refused);
    // Contents are taken early only while they would be read: polling and not paused. Whether the source
    // is ignored is decided here when the change is polled; what was taken of an ignored source is dropped.
    m_pasteboard.setEarlyReadPolicy(
        {[this] { return m_isPolling.load() && !isPaused.load(); }, &PasteboardReader::typesToRead});

    m_readQueue.setObjectName(QStringLiteral("app.pellorin.pasteboard-read"));
    m_readContext = new QObject;
    m_readContext->moveToThread(&m_readQueue);
    m_readQueue.start(QThread::HighPriority);

    // A change reported by the pasteboard is polled at once, with the same logic as a tick, so copies made
    // in quick succession are each seen; while polling is stopped these reports are ignored.
    connect(&m_pasteboard, &Platform::Pasteboard::changeCountChanged, this, [this] {
        if (m_timer)
            poll();
    });
}

PasteboardMonitor::~PasteboardMonitor()
{
    // Returns once no early read asks this monitor anymore.
    m_pasteboard.setEarlyReadPolicy({});
    m_readQueue.quit();
    m_readQueue.wait();
    delete m_readContext;
}

void PasteboardMonitor::start(double interval)
{
    m_interval = interval;
    observeSleepAndSessions();
    startTimer();
}

void PasteboardMonitor::stop()
{
    stopTimer();
}

void PasteboardMonitor::skipCurrentContent()
{
    m_lastChangeCount = m_pasteboard.changeCount();
}

bool PasteboardMonitor::isUpToDate() const
{
    return !m_isReading && m_pasteboard.changeCount() == m_lastChangeCount;
}

void PasteboardMonitor::poll()
{
    if (m_isReading)
        return;
    const qint64 count = m_pasteboard.changeCount();
    if (count == m_lastChangeCount)
        return;
    if (isPaused) {
        m_lastChangeCount = count;
        return;
    }
    // The oldest change whose contents can still be read; the ones before it are gone.
    const qint64 change = m_pasteboard.oldestReadableChange(m_lastChangeCount);
    m_lastChangeCount = change;

    std::optional<QString> bundleID;
    std::optional<QString> name;
    if (const std::optional<Platform::RunningApplication> front = m_workspace.frontmostApplication();
        front && front->processIdentifier != QCoreApplication::applicationPid()) {
        bundleID = front->bundleIdentifier;
        name = front->localizedName;
    }
    if (shouldIgnoreSource && shouldIgnoreSource(bundleID)) {
        pollAgainIfBehind();
        return;
    }

    m_isReading = true;
    Platform::Pasteboard* pasteboard = &m_pasteboard;
    QMetaObject::invokeMethod(m_readContext, [this, pasteboard, bundleID, name, change] {
        std::optional<CapturedClip> clip;
        try {
            const std::unique_ptr<Platform::Pasteboard> contents = pasteboard->contentsOfChange(change);
            clip = PasteboardReader::read(contents ? *contents : *pasteboard, bundleID, name, change);
        } catch (const std::exception& error) {
            // A failed read is a read that gave nothing: capture goes on with the next change.
            PellorinLog::capture().error(
                QStringLiteral("Clipboard read failed: %1").arg(QString::fromUtf8(error.what())));
        }
        // The monitor waits for this thread before it goes, so it is still there to receive this.
        QMetaObject::invokeMethod(
            this, [this, clip] { handBack(clip); }, Qt::QueuedConnection);
    });
}

void PasteboardMonitor::handBack(const std::optional<CapturedClip>& clip)
{
    m_isReading = false;
    if (clip && onCapture)
        onCapture(*clip);
    pollAgainIfBehind();
}

void PasteboardMonitor::pollAgainIfBehind()
{
    // A change that came meanwhile is read now rather than a period later.
    if (m_timer && m_pasteboard.changeCount() != m_lastChangeCount)
        QMetaObject::invokeMethod(this, &PasteboardMonitor::poll, Qt::QueuedConnection);
}

void PasteboardMonitor::startTimer()
{
    stopTimer();
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(static_cast<int>(std::lround(m_interval * 1000.0)));
    // A coarse timer lets the system bundle wake-ups, as a tolerance of half the period would.
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer.get(), &QTimer::timeout, this, &PasteboardMonitor::poll);
    m_timer->start();
    m_isPolling = true;
}

void PasteboardMonitor::stopTimer()
{
    m_isPolling = false;
    m_timer.reset();
}

void PasteboardMonitor::observeSleepAndSessions()
{
    if (!m_observers.isEmpty())
        return;
    m_observers.append(
        connect(&m_workspace, &Platform::Workspace::screensDidSleep, this, &PasteboardMonitor::suspend));
    m_observers.append(connect(&m_workspace, &Platform::Workspace::sessionDidResignActive, this,
                               &PasteboardMonitor::suspend));
    m_observers.append(
        connect(&m_workspace, &Platform::Workspace::screensDidWake, this, &PasteboardMonitor::resume));
    m_observers.append(connect(&m_workspace, &Platform::Workspace::sessionDidBecomeActive, this,
                               &PasteboardMonitor::resume));
}

void PasteboardMonitor::suspend()
{
    m_isSuspended = true;
    stopTimer();
}

void PasteboardMonitor::resume()
{
    if (!m_isSuspended)
        return;
    m_isSuspended = false;
    startTimer();
}

} // namespace Pellorin
