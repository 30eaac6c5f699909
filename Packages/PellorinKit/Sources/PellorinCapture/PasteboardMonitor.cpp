#include "PellorinCapture/PasteboardMonitor.h"

#include "PellorinCapture/PasteboardReader.h"
#include "PellorinCore/Log.h"
#include "Platform/SystemLog/LogFileWriter.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Pasteboard/PasteboardHistory.h"
#include "Platform/Workspace/Workspace.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Pellorin {

PasteboardMonitor::PasteboardMonitor(Platform::Pasteboard& pasteboard, Platform::Workspace& workspace,
                                     QObject* parent)
    : QObject(parent)
    , m_pasteboard(pasteboard)
    , m_history(pasteboard.history())
    , m_workspace(workspace)
    , m_lastChangeCount(pasteboard.changeCount())
    , m_lostLine(
          this, lostLogInterval,
          [](qint64 count) {
              Platform::LogFileWriter::write(
                  PellorinLog::subsystem, PellorinLog::capture().category(), Platform::LogLevel::Default,
                  QStringLiteral("%1 clipboard change(s) were not recorded: their contents were replaced "
                                 "before they could be read")
                      .arg(count));
          })
    , m_unjudgedLine(this, lostLogInterval,
                     [](qint64 count) {
                         Platform::LogFileWriter::write(
                             PellorinLog::subsystem, PellorinLog::capture().category(),
                             Platform::LogLevel::Default,
                             QStringLiteral("%1 clipboard change(s) were not read: the application in front "
                                            "when they were made is not known")
                                 .arg(count));
                     })
    , m_unknownLine(this, lostLogInterval, [](qint64 count) {
        PellorinLog::capture().info(
            QStringLiteral(
                "%1 clipboard change(s) made with no window in front came from an application that "
                "could not be known (its window names none): judged as an unknown application's")
                .arg(count));
    })
{
    // Contents carrying these are never read, so the pasteboard need not fetch anything to list them.
    QSet<QString> refused = PasteboardTypes::concealedMarkers();
    refused.insert(PasteboardTypes::ownMarker);
    m_pasteboard.setRefusedTypes(refused);
    // Contents are taken early only while they would be read: polling, not paused and with an application
    // in front that is not ignored, as judged since the last switch of windows, or with no window in front
    // an owner whose application is not ignored. An owner may exit or log once asked, so this is decided
    // before anything at all is asked of it.
    if (m_history)
        m_history->setEarlyReadPolicy(
            {[this](quint64 owner) { return mayTakeEarly(owner); }, &PasteboardReader::typesToRead});
    connect(&m_pasteboard, &Platform::Pasteboard::frontChanged, this, &PasteboardMonitor::judgeFront);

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
    if (m_history)
        m_history->setEarlyReadPolicy({});
    m_readQueue.quit();
    m_readQueue.wait();
    delete m_readContext;
}

void PasteboardMonitor::setSourceFilter(SourceFilter shouldIgnore)
{
    std::lock_guard lock(m_filterLock);
    m_shouldIgnoreSource = std::move(shouldIgnore);
}

bool PasteboardMonitor::mayTakeEarly(quint64 ownerWindow) const
{
    const qint64 judgement = m_frontJudgement.load();
    if (!m_isPolling.load() || isPaused.load() || judgement / 4 != frontChangeCount())
        return false;
    switch (judgement % 4) {
    case allowed:
        return true;
    case ownerDecides:
        // The copy's owner names its application; one that names none falls under the rule for unknown
        // applications, as at the poll.
        return !isIgnored(sourceOfWindow(ownerWindow));
    default:
        return false;
    }
}

PasteboardMonitor::Source PasteboardMonitor::sourceOfWindow(quint64 window) const
{
    return applicationSourceOfWindow(window).value_or(Source());
}

std::optional<PasteboardMonitor::Source> PasteboardMonitor::applicationSourceOfWindow(quint64 window) const
{
    if (window == 0)
        return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_ownersLock);
        for (const KnownOwner& known : std::as_const(m_knownOwners)) {
            if (known.window == window && now - known.at < knownOwnerLife)
                return known.source;
        }
    }
    std::optional<Source> source;
    if (const std::optional<Platform::RunningApplication> application =
            m_workspace.applicationOfWindow(window))
        source = sourceOf(*application);
    std::lock_guard lock(m_ownersLock);
    m_knownOwners.removeIf([&](const KnownOwner& known) { return known.window == window; });
    m_knownOwners.append({window, source, now});
    if (m_knownOwners.size() > maxKnownOwners)
        m_knownOwners.removeFirst();
    return source;
}

PasteboardMonitor::Source PasteboardMonitor::sourceOf(const Platform::RunningApplication& application)
{
    Source source;
    if (application.processIdentifier == QCoreApplication::applicationPid())
        return source;
    source.bundleID = application.bundleIdentifier;
    source.name = application.localizedName;
    for (const std::optional<QString>& name : {application.windowClass, application.windowInstance}) {
        if (name && !name->isEmpty() && name != source.bundleID && !source.windowNames.contains(*name))
            source.windowNames.append(*name);
    }
    return source;
}

PasteboardMonitor::Source PasteboardMonitor::frontSource()
{
    const std::optional<Platform::RunningApplication> front = m_workspace.frontmostApplication();
    if (!front) {
        Source source;
        source.noWindow = true;
        return source;
    }
    return sourceOf(*front);
}

PasteboardMonitor::Source PasteboardMonitor::ownerSource(qint64 change)
{
    const quint64 owner = m_history ? m_history->ownerWindowOfChange(change) : 0;
    if (std::optional<Source> source = applicationSourceOfWindow(owner))
        return *source;
    // Neither a window in front nor the owner names the application: the copy is judged as one of an
    // unknown application, which rules cannot name. Counted, for a script that copies in a loop.
    m_unknownLine.add();
    return {};
}

bool PasteboardMonitor::isIgnored(const Source& source) const
{
    std::lock_guard lock(m_filterLock);
    if (!m_shouldIgnoreSource)
        return false;
    if (m_shouldIgnoreSource(source.bundleID))
        return true;
    return std::any_of(source.windowNames.cbegin(), source.windowNames.cend(),
                       [&](const QString& name) { return m_shouldIgnoreSource(name); });
}

std::optional<PasteboardMonitor::Source> PasteboardMonitor::noteFront()
{
    // The count first, then the query, then the count once more after the pasteboard has caught up with
    // every switch made before the query: equal counts mean the answer belongs to this count.
    const qint64 frontChanges = frontChangeCount();
    const Source source = frontSource();
    if ((m_history ? m_history->settledFrontChangeCount() : frontChanges) != frontChanges)
        return std::nullopt;
    m_fronts.removeIf([&](const Front& front) { return front.frontChanges == frontChanges; });
    m_fronts.append({frontChanges, source});
    if (m_fronts.size() > maxFronts)
        m_fronts.removeFirst();
    return source;
}

std::optional<PasteboardMonitor::Source> PasteboardMonitor::sourceOfChange(qint64 change)
{
    const std::optional<qint64> frontChanges =
        m_history ? m_history->frontChangeCountAt(change) : std::optional<qint64>(0);
    if (!frontChanges)
        return std::nullopt;
    for (const Front& front : std::as_const(m_fronts)) {
        if (front.frontChanges == *frontChanges)
            return front.source;
    }
    // Windows switched and the change followed before the switch was judged: what is in front now is what
    // was then, as long as no further switch came.
    if (*frontChanges == frontChangeCount())
        return noteFront();
    return std::nullopt;
}

void PasteboardMonitor::judgeFront()
{
    const qint64 frontChanges = frontChangeCount();
    const std::optional<Source> source = noteFront();
    // The answer holds for this count only when no switch came in the meantime. With no window in front
    // each copy's owner names its application, judged as each copy comes: nothing may be asked of an
    // owner the user ruled out.
    FrontVerdict verdict = refused;
    if (source && frontChangeCount() == frontChanges) {
        if (source->noWindow)
            verdict = ownerDecides;
        else if (!isIgnored(*source))
            verdict = allowed;
    }
    m_frontJudgement = frontChanges * 4 + verdict;
}

void PasteboardMonitor::sourceRulesChanged()
{
    judgeFront();
}

void PasteboardMonitor::start(double interval)
{
    judgeFront();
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
        discardContentsUpTo(count);
        return;
    }
    // The oldest change whose contents can still be read; the ones before it are gone.
    const qint64 change = m_history ? m_history->oldestReadableChange(m_lastChangeCount) : count;
    m_lostLine.add(userChangesBetween(m_lastChangeCount, change));
    m_lastChangeCount = change;
    // An emptied clipboard and our own write hold nothing to read, and no application to judge.
    if (m_history && m_history->isEmptyOrOwnChange(change)) {
        discardContentsUpTo(change);
        pollAgainIfBehind();
        return;
    }

    std::optional<Source> source = sourceOfChange(change);
    if (source && source->noWindow)
        source = ownerSource(change);
    // Which application was in front when it was copied is not known: it may have been an ignored one.
    if (!source)
        m_unjudgedLine.add();
    const bool ignored = !source || isIgnored(*source);
    if (ignored) {
        // Whatever was taken of it early is not kept in memory.
        discardContentsUpTo(change);
        pollAgainIfBehind();
        return;
    }
    const std::optional<QString> bundleID = source->bundleID;
    const std::optional<QString> name = source->name;

    m_isReading = true;
    Platform::Pasteboard* pasteboard = &m_pasteboard;
    Platform::PasteboardHistory* history = m_history;
    QMetaObject::invokeMethod(m_readContext, [this, pasteboard, history, bundleID, name, change] {
        std::optional<CapturedClip> clip;
        bool gone = false;
        try {
            const std::unique_ptr<Platform::Pasteboard> contents =
                history ? history->contentsOfChange(change) : nullptr;
            // Without contents of its own, the change is read live only while it is still the current one:
            // whatever replaced it was copied under an application nobody judged for it.
            // A read that found its change replaced before the source answered (the contents then count a
            // later change; a copy refused whole counts none) lost it like a change never taken.
            if (contents) {
                clip = PasteboardReader::read(*contents, bundleID, name, change);
                gone = !clip && contents->changeCount() > change;
            } else if (pasteboard->changeCount() == change) {
                clip = PasteboardReader::read(*pasteboard, bundleID, name, change);
                gone = !clip && pasteboard->changeCount() > change;
            } else {
                gone = true;
            }
        } catch (const std::exception& error) {
            // A failed read is a read that gave nothing: capture goes on with the next change.
            Platform::LogFileWriter::write(
                PellorinLog::subsystem, PellorinLog::capture().category(), Platform::LogLevel::Error,
                QStringLiteral("Clipboard read failed: %1").arg(QString::fromUtf8(error.what())));
        }
        // The monitor waits for this thread before it goes, so it is still there to receive this.
        QMetaObject::invokeMethod(
            this, [this, clip, change, gone] { handBack(clip, change, gone); }, Qt::QueuedConnection);
    });
}

qint64 PasteboardMonitor::userChangesBetween(qint64 seen, qint64 next) const
{
    qint64 count = 0;
    for (qint64 change = seen + 1; change < next; ++change)
        count += m_history && m_history->isEmptyOrOwnChange(change) ? 0 : 1;
    return count;
}

void PasteboardMonitor::handBack(const std::optional<CapturedClip>& clip, qint64 change, bool gone)
{
    m_isReading = false;
    if (gone && !(m_history && m_history->isEmptyOrOwnChange(change)))
        m_lostLine.add();
    // Read: what was taken of it is of no more use.
    discardContentsUpTo(change);
    if (clip)
        emit captured(*clip);
    pollAgainIfBehind();
}

qint64 PasteboardMonitor::frontChangeCount() const
{
    return m_history ? m_history->frontChangeCount() : 0;
}

void PasteboardMonitor::discardContentsUpTo(qint64 change)
{
    if (m_history)
        m_history->discardContentsUpTo(change);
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
    const std::chrono::milliseconds period(std::lround(m_interval * 1000.0));
    if (m_pasteboard.reportsEveryChange()) {
        // The reports drive the polls; the timer only stands in for a report that never came, and may
        // come whole seconds late so the system can bundle it with other wake-ups.
        m_timer->setInterval(std::max<std::chrono::milliseconds>(period, fallbackInterval));
        m_timer->setTimerType(Qt::VeryCoarseTimer);
    } else {
        m_timer->setInterval(period);
        // A coarse timer lets the system bundle wake-ups, as a tolerance of half the period would.
        m_timer->setTimerType(Qt::CoarseTimer);
    }
    connect(m_timer.get(), &QTimer::timeout, this, &PasteboardMonitor::poll);
    m_timer->start();
    m_isPolling = true;
    // Reports that came while not polling were ignored: a change made meanwhile is read now, not at the
    // first tick.
    pollAgainIfBehind();
}

std::chrono::milliseconds PasteboardMonitor::pollingPeriod() const
{
    return m_timer ? m_timer->intervalAsDuration() : std::chrono::milliseconds(0);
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
