#include "Stack/PasteStack.h"

#include "PellorinPaste/PasteKeyListener.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Services/PasteService.h"
#include "Stack/StackPanelController.h"
#include "VelmorDiagnostics/Log.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace Pellorin {

QString PasteStack::loadItemOperation()
{
    return QStringLiteral("Loading stack item");
}

PasteStack::PasteStack(Environment environment, QObject* parent)
    : PasteStack(std::move(environment), Timing{}, parent)
{
}

PasteStack::PasteStack(Environment environment, Timing timing, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_timing(timing)
{
    if (!m_environment.wait) {
        m_environment.wait = [this](std::chrono::milliseconds duration, std::function<void()> then) {
            QTimer::singleShot(duration, Qt::PreciseTimer, this, std::move(then));
        };
    }
    if (!m_environment.now)
        m_environment.now = [] { return QDateTime::currentDateTimeUtc(); };
    // Queued: the pasteboard tells while it is still answering the request, and the head must not be
    // replaced under it.
    if (m_environment.pasteboard) {
        connect(m_environment.pasteboard, &Platform::Pasteboard::requestServed, this, &PasteStack::noteFetch,
                Qt::QueuedConnection);
    }
}

void PasteStack::noteFetch()
{
    ++m_fetches;
    m_lastFetchAt = m_environment.now();
    const QList<std::function<void()>> waiters = std::exchange(m_fetchWaiters, {});
    for (const auto& waiter : waiters)
        waiter();
}

PasteStack::~PasteStack() = default;

bool PasteStack::isListening() const
{
    return m_pasteListener && m_pasteListener->isRunning();
}

void PasteStack::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    emit isActiveChanged(active);
}

void PasteStack::setCanAdvanceAutomatically(bool canAdvance)
{
    if (m_canAdvanceAutomatically == canAdvance)
        return;
    m_canAdvanceAutomatically = canAdvance;
    emit canAdvanceAutomaticallyChanged(canAdvance);
}

void PasteStack::start()
{
    if (m_isActive)
        return;
    ++m_run;
    setActive(true);
    m_queue.removeAll();
    emit queueChanged();
    m_gate.reset();
    installKeyMonitor();
    if (!m_window && m_environment.makePanel)
        m_window = m_environment.makePanel(*this);
    if (m_window)
        m_window->show();
    Velmor::Log::info(QStringLiteral("Paste stack started (%1)")
                          .arg(m_canAdvanceAutomatically ? QStringLiteral("listening for Ctrl+V")
                                                         : QStringLiteral("without input monitoring")));
}

void PasteStack::stop()
{
    if (!m_isActive)
        return;
    setActive(false);
    m_queue.removeAll();
    emit queueChanged();
    if (m_pasteListener)
        m_pasteListener->stop();
    delete m_permissionCheck;
    m_permissionCheck = nullptr;
    if (m_window)
        m_window->orderOut();
    Velmor::Log::info(QStringLiteral("Paste stack stopped"));
}

void PasteStack::toggle()
{
    if (m_isActive)
        stop();
    else
        start();
}

void PasteStack::installKeyMonitor()
{
    if (!m_pasteListener) {
        QPointer<PasteStack> self(this);
        m_pasteListener = std::make_unique<PasteKeyListener>(
            [self] {
                if (self)
                    self->didPressPaste();
            },
            m_environment.keyTap, m_environment.keyAccess, *m_environment.keyboardLayout);
    }
    QPointer<PasteStack> self(this);
    m_pasteListener->setOnPermissionLost([self] {
        if (self)
            self->setCanAdvanceAutomatically(false);
    });
    setCanAdvanceAutomatically(m_pasteListener->start());
    if (!m_canAdvanceAutomatically && m_environment.requestInputMonitoring) {
        QTimer::singleShot(0, this, [this] { m_environment.requestInputMonitoring(); });
    }
    delete m_permissionCheck;
    m_permissionCheck = new QTimer(this);
    m_permissionCheck->setInterval(m_timing.permissionCheckInterval);
    connect(m_permissionCheck, &QTimer::timeout, this, &PasteStack::recheckPermission);
    m_permissionCheck->start();
}

void PasteStack::recheckPermission()
{
    if (!m_canAdvanceAutomatically || !m_environment.isInputMonitoringGranted ||
        m_environment.isInputMonitoringGranted())
        return;
    if (m_pasteListener)
        m_pasteListener->stop();
    setCanAdvanceAutomatically(false);
}

void PasteStack::retryKeyMonitor()
{
    if (!m_isActive)
        return;
    if (m_pasteListener)
        setCanAdvanceAutomatically(m_pasteListener->start());
    if (!m_canAdvanceAutomatically && m_environment.requestOrOpenInputMonitoringSettings)
        m_environment.requestOrOpenInputMonitoringSettings();
}

void PasteStack::add(const QUuid& itemID)
{
    std::optional<ClipItem> item;
    try {
        item = m_environment.loadItem(itemID);
    } catch (const std::exception& error) {
        if (m_environment.report)
            m_environment.report(loadItemOperation(), error);
        return;
    }
    if (!item)
        return;
    m_queue.append(*item);
    emit queueChanged();
    syncPasteboard();
    updatePanelFrame();
}

void PasteStack::remove(const QUuid& itemID)
{
    const bool wasHead = m_queue.remove(itemID);
    emit queueChanged();
    if (wasHead)
        syncPasteboard();
    updatePanelFrame();
}

void PasteStack::moveToFront(const QUuid& itemID)
{
    if (!m_queue.moveToFront(itemID))
        return;
    emit queueChanged();
    syncPasteboard();
}

void PasteStack::clear()
{
    m_queue.removeAll();
    emit queueChanged();
    updatePanelFrame();
}

void PasteStack::ignorePastes(const QDateTime& until)
{
    m_gate.ignorePastes(until);
}

void PasteStack::writeHead(bool markUsed, bool onlyIfUpToDate, std::function<void(bool)> done)
{
    const std::optional<ClipItem> head = m_queue.next();
    if (!head || !m_environment.writeToPasteboard) {
        if (done)
            done(false);
        return;
    }
    QPointer<PasteStack> self(this);
    m_environment.writeToPasteboard({*head}, false, markUsed, onlyIfUpToDate,
                                    [self, done = std::move(done)](bool written) {
                                        if (self && written)
                                            self->m_fetchesAtHeadWrite = self->m_fetches;
                                        if (done)
                                            done(written);
                                    });
}

void PasteStack::syncPasteboard(std::function<void()> done)
{
    if (!m_isActive || m_queue.isEmpty()) {
        if (done)
            done();
        return;
    }
    writeHead(false, true, [done = std::move(done)](bool) {
        if (done)
            done();
    });
}

void PasteStack::didPressPaste()
{
    if (!m_isActive)
        return;
    if (!m_gate.registerPaste(m_environment.now()))
        return;
    const QDateTime pressedAt = m_environment.now();
    const quint64 run = m_run;
    QPointer<PasteStack> self(this);
    // The gate opens again only once the next head is on the clipboard: a press before that would paste
    // the old head once more and then drop the new one unseen.
    advanceAfterFetch(pressedAt, [self, run] {
        if (self && self->m_run == run)
            self->m_gate.advanceCompleted();
    });
}

bool PasteStack::wasFetchedSince(const QDateTime& pressedAt) const
{
    if (!m_environment.pasteboard)
        return true;
    return m_fetches > m_fetchesAtHeadWrite && m_lastFetchAt &&
           *m_lastFetchAt >= pressedAt.addMSecs(-m_timing.fetchLead.count());
}

void PasteStack::finishWhenQuiet(std::shared_ptr<bool> finished, std::function<void()> finish,
                                 std::chrono::milliseconds budget)
{
    // The timeout may have advanced already.
    if (*finished)
        return;
    const qint64 fetches = m_fetches;
    const auto sinceFetch = std::chrono::milliseconds(
        m_lastFetchAt ? std::max<qint64>(0, m_lastFetchAt->msecsTo(m_environment.now())) : 0);
    const auto quietLeft = m_timing.quietAfterFetch - sinceFetch;
    if (!m_environment.pasteboard || quietLeft <= std::chrono::milliseconds{0} ||
        budget <= std::chrono::milliseconds{0})
        return finish();
    const auto step = std::min(quietLeft, budget);
    QPointer<PasteStack> self(this);
    m_environment.wait(step, [self, finished, fetches, finish, budget, step] {
        // Counted, not timed: a fetch during the wait is what keeps the head, whatever the clocks say.
        if (!self || self->m_fetches == fetches)
            return finish();
        self->finishWhenQuiet(finished, finish, budget - step);
    });
}

void PasteStack::advanceAfterFetch(const QDateTime& pressedAt, std::function<void()> done)
{
    const quint64 run = m_run;
    QPointer<PasteStack> self(this);
    // Whichever comes first, the fetch or the timeout, advances; the other finds the work done.
    auto finished = std::make_shared<bool>(false);
    auto finish = [self, run, finished, done](bool timedOut) {
        if (*finished)
            return;
        *finished = true;
        if (!self || self->m_run != run) {
            done();
            return;
        }
        if (timedOut && !self->m_queue.isEmpty())
            Velmor::Log::info(
                QStringLiteral("Paste stack: the target did not fetch the clipboard in time; advancing"));
        self->advance(done);
    };
    m_environment.wait(m_timing.advanceDelay, [self, run, pressedAt, finished, finish] {
        if (!self || self->m_run != run)
            return finish(false);
        const auto remaining =
            std::max(self->m_timing.fetchTimeout - self->m_timing.advanceDelay, std::chrono::milliseconds{0});
        if (self->wasFetchedSince(pressedAt))
            return self->finishWhenQuiet(
                finished, [finish] { finish(false); }, remaining);
        // The timeout below bounds the quiet wait too.
        self->m_fetchWaiters << [self, finished, finish, remaining] {
            if (self)
                self->finishWhenQuiet(
                    finished, [finish] { finish(false); }, remaining);
        };
        self->m_environment.wait(remaining, [self, pressedAt, finish] {
            // A target that fetched and is still fetching has its paste; one that never fetched is late.
            finish(!self || !self->wasFetchedSince(pressedAt));
        });
    });
}

void PasteStack::advance(std::function<void()> done)
{
    if (!m_isActive || m_queue.isEmpty()) {
        done();
        return;
    }
    m_queue.advance();
    emit queueChanged();
    if (m_queue.isEmpty()) {
        stop();
        done();
        return;
    }
    syncPasteboard(std::move(done));
    updatePanelFrame();
}

void PasteStack::pasteNext()
{
    const std::optional<ClipItem> head = m_queue.next();
    if (!head)
        return;
    QPointer<PasteStack> self(this);
    const quint64 run = m_run;
    m_environment.writeToPasteboard({*head}, false, true, false, [self, run](bool written) {
        if (!self || !written)
            return;
        self->m_fetchesAtHeadWrite = self->m_fetches;
        if (!self->m_environment.isPostEventsGranted || !self->m_environment.isPostEventsGranted()) {
            if (self->m_environment.toast)
                self->m_environment.toast(PasteService::copiedHint(),
                                          QStringLiteral("doc.on.clipboard.fill"));
            return;
        }
        self->m_environment.wait(self->m_timing.pasteNextKeystroke, [self, run] {
            if (!self || self->m_run != run)
                return;
            // Counted from the key press, not from the start of the write: an X11 write alone may take
            // most of the window, and our own Ctrl+V would then count as the user's and skip an item.
            self->m_gate.ignorePastes(
                self->m_environment.now().addMSecs(self->m_timing.ignoreOwnPaste.count()));
            if (self->m_environment.sendPaste)
                self->m_environment.sendPaste();
            self->advanceAfterFetch(self->m_environment.now(), [] {});
        });
    });
}

void PasteStack::updatePanelFrame()
{
    if (m_window)
        m_window->updateFrame();
}

} // namespace Pellorin
