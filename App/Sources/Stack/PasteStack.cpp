/*
 * Runs a queue of clips whose head sits on the clipboard, and moves on by one for a paste key
 * press that the gate lets through. Such a press waits for the target to fetch the clipboard, then
 * drops the head and writes the next one; the gate opens again only after that write. Adding,
 * removing and reordering write the head through the same path when it may have changed. Waits and
 * writes finish later, so callbacks that touch the stack check that it still exists, and the waits
 * also compare the run number taken when they began.
 */
#include "Stack/PasteStack.h"

#include "PellorinPaste/KeystrokeSender.h"
#include "PellorinStack/PasteKeyListener.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Services/PasteService.h"
#include "Services/SystemPasteClock.h"
#include "VelmorSystem/SystemPermission.h"
#include "Stack/StackPanel.h"
#include "VelmorDiagnostics/Log.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace Pellorin {

QString PasteStack::loadItemOperation()
{
    return QStringLiteral("Loading stack item");
}

PasteStack::PasteStack(Parts parts, QObject* parent)
    : PasteStack(std::move(parts), Timing{}, nullptr, parent)
{
}

PasteStack::PasteStack(Parts parts, Timing timing, std::unique_ptr<PasteClock> clock, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_clock(std::move(clock))
    , m_timing(timing)
{
    if (!m_clock)
        m_clock = std::make_unique<SystemPasteClock>(m_parts.pasteboard);
}

// Defaulted here, where StackPanel and PasteKeyListener are complete types; the header only
// forward-declares them, and unique_ptr needs the full type to delete.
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
    // A new number makes waits left over from an earlier run give up. stop() leaves it alone, so
    // until the next start a pending advance is ended by the inactive check in advance().
    ++m_run;
    setActive(true);
    m_queue.removeAll();
    emit queueChanged();
    m_gate.reset();
    // A paste of ours under way keeps its hold across the new start.
    if (m_ownPastes)
        m_gate.ignorePastes(m_ownKeystrokeAt.addMSecs(m_timing.ownPasteHoldLimit.count()));
    installKeyMonitor();
    if (!m_window && m_parts.makePanel)
        m_window = m_parts.makePanel(*this);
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
    // Goes inactive first, so slots called by the signals below already see a stopped stack.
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
            m_parts.keyTap, m_parts.keyAccess, m_parts.keyboardLayout);
    }
    QPointer<PasteStack> self(this);
    m_pasteListener->setOnPermissionLost([self] {
        if (self)
            self->setCanAdvanceAutomatically(false);
    });
    setCanAdvanceAutomatically(m_pasteListener->start());
    if (!m_canAdvanceAutomatically) {
        // Asked once the start is over; the answer comes through the permission re-check and a retry.
        QTimer::singleShot(0, this, [this] {
            Velmor::SystemPermissions::request(m_parts.permissions, Velmor::SystemPermission::inputMonitoring,
                                               this, [](bool) {});
        });
    }
    delete m_permissionCheck;
    m_permissionCheck = new QTimer(this);
    m_permissionCheck->setInterval(m_timing.permissionCheckInterval);
    connect(m_permissionCheck, &QTimer::timeout, this, &PasteStack::recheckPermission);
    m_permissionCheck->start();
}

// Polled by the timer to notice access taken away while the stack runs. It only turns automatic
// advance off: with the flag already false it returns at once, and turning it on takes
// retryKeyMonitor() or a new start.
void PasteStack::recheckPermission()
{
    if (!m_canAdvanceAutomatically ||
        Velmor::SystemPermissions::isGranted(m_parts.permissions, Velmor::SystemPermission::inputMonitoring))
        return;
    if (m_pasteListener)
        m_pasteListener->stop();
    setCanAdvanceAutomatically(false);
}

void PasteStack::retryKeyMonitor()
{
    if (!m_isActive)
        return;
    // If the listener starts now, nothing is asked. Otherwise the answer to the request is not
    // used here, so another retry is needed once access is given.
    if (m_pasteListener)
        setCanAdvanceAutomatically(m_pasteListener->start());
    if (!m_canAdvanceAutomatically)
        Velmor::SystemPermissions::requestOrOpenSettings(
            m_parts.permissions, Velmor::SystemPermission::inputMonitoring, this, [] {});
}

void PasteStack::add(const QUuid& itemID)
{
    std::optional<ClipItem> item;
    try {
        item = m_parts.loadItem(itemID);
    } catch (const std::exception& error) {
        emit failed(loadItemOperation(), error);
        return;
    }
    if (!item)
        return;
    m_queue.append(*item);
    emit queueChanged();
    // Written on each add, since the head can change in two ways: the first item becomes it, or a
    // queued head is added again, as when A joins [A, B] and leaves [B, A] with B to be pasted
    // next.
    syncPasteboard();
    updatePanelFrame();
}

void PasteStack::remove(const QUuid& itemID)
{
    const bool wasHead = m_queue.remove(itemID);
    emit queueChanged();
    // Removing a later item leaves the clipboard right, so only a lost head calls for a write.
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

void PasteStack::holdForOwnPaste(OwnPaste paste)
{
    // The flags let two pastes overlap: with pasteNext (1) and historyPaste (2) both set the value
    // is 3, and releasing one leaves the other's hold in place.
    m_ownPastes |= int(paste);
    m_ownKeystrokeAt = m_clock->now();
    m_gate.ignorePastes(m_ownKeystrokeAt.addMSecs(m_timing.ownPasteHoldLimit.count()));
}

void PasteStack::releaseOwnPaste(OwnPaste paste)
{
    if (!(m_ownPastes & int(paste)))
        return;
    m_ownPastes &= ~int(paste);
    if (m_ownPastes)
        return;
    // Swaps the long limit for the real end. With the default 800 ms, a keystroke at 0 released at
    // 300 keeps presses ignored until 800, while a release at 1200 ends the hold at 1200.
    m_gate.ignorePastes(std::max(m_ownKeystrokeAt.addMSecs(m_timing.ignoreOwnPaste.count()), m_clock->now()));
}

void PasteStack::historyPasteWillSend()
{
    holdForOwnPaste(OwnPaste::historyPaste);
}

void PasteStack::historyPasteDidSend()
{
    QPointer<PasteStack> self(this);
    // The callback runs even when the stack is inactive or empty, so the hold is released in those
    // cases too.
    syncPasteboard([self] {
        if (self)
            self->releaseOwnPaste(OwnPaste::historyPaste);
    });
}

void PasteStack::copyStored(const QUuid& itemID)
{
    if (m_isActive)
        add(itemID);
}

void PasteStack::writeHead(bool markUsed, bool onlyIfUpToDate, std::function<void(bool)> done)
{
    const std::optional<ClipItem> head = m_queue.next();
    if (!head) {
        if (done)
            done(false);
        return;
    }
    QPointer<PasteStack> self(this);
    m_parts.writer.writeToPasteboard({*head}, false, markUsed, onlyIfUpToDate,
                                     [self, done = std::move(done)](bool written) {
                                         // The fetch count is recorded before done runs, so
                                         // whoever waits on the write already measures against the
                                         // new head.
                                         if (self && written)
                                             self->headWritten();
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
    if (!m_gate.registerPaste(m_clock->now()))
        return;
    const quint64 run = m_run;
    QPointer<PasteStack> self(this);
    // The gate opens again only once the next head is on the clipboard: a press before that would paste
    // the old head once more and then drop the new one unseen.
    advanceAfterFetch(fetchesBeforePress(), [self, run] {
        // start() has reset the gate for a newer run, so a late finish from an older one must not
        // open it.
        if (self && self->m_run == run)
            self->m_gate.advanceCompleted();
    });
}

void PasteStack::headWritten()
{
    // A terminal's Shift+Insert (xterm's only paste key) pastes the primary selection: there the user's
    // paste takes the head as Ctrl+V does elsewhere.
    m_parts.pasteboard.offerWrittenAsPrimary();
    m_fetchesAtHeadWrite = fetchCount();
}

qint64 PasteStack::fetchCount() const
{
    return m_parts.pasteboard.servedRequestCount();
}

qint64 PasteStack::fetchesBeforePress() const
{
    // The count first: the time of the latest fetch moves before it does.
    const qint64 count = m_parts.pasteboard.servedRequestCount();
    const auto sinceLastFetch = std::chrono::steady_clock::now() - m_parts.pasteboard.lastServedRequestAt();
    // With the default 100 ms lead, say the head was written at count 5 and the count is now 6. If
    // that fetch was 40 ms ago the result is 5, so it already satisfies the wait; if it was 300 ms
    // ago the result is 6, and a further fetch is needed. With no fetch since the write nothing is
    // subtracted, as the last one was of an earlier head.
    if (count > m_fetchesAtHeadWrite && sinceLastFetch <= m_timing.fetchLead)
        return count - 1;
    return count;
}

// Calls done even when the stack is gone or a newer run has begun, because pasteNext() releases
// its hold there. done must therefore check the stack itself.
void PasteStack::advanceAfterFetch(qint64 since, std::function<void()> done)
{
    const quint64 run = m_run;
    QPointer<PasteStack> self(this);
    m_clock->wait(m_timing.advanceDelay, [self, run, since, done = std::move(done)]() mutable {
        if (!self || self->m_run != run)
            return done();
        // The timeout includes the delay already spent: 1000 - 150 leaves 850 ms by default. The
        // max keeps a timeout shorter than the delay from going negative.
        const auto limit =
            std::max(self->m_timing.fetchTimeout - self->m_timing.advanceDelay, std::chrono::milliseconds{0});
        // Whichever comes first, the end of the target's fetches or the timeout, advances.
        self->m_clock->waitForFetch(since, limit, [self, run, since, done = std::move(done)]() mutable {
            if (!self || self->m_run != run)
                return done();
            if (self->fetchCount() <= since && !self->m_queue.isEmpty())
                Velmor::Log::info(
                    QStringLiteral("Paste stack: the target did not fetch the clipboard in time; advancing"));
            self->advance(std::move(done));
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
    // After the last item the stack stops and writes nothing more, so that clip stays on the
    // clipboard.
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
    // Written even if the clipboard has changed, and marked as used, unlike in syncPasteboard():
    // the user asked for this very paste.
    m_parts.writer.writeToPasteboard({*head}, false, true, false, [self, run](bool written) {
        if (!self || !written)
            return;
        self->headWritten();
        if (!Velmor::SystemPermissions::isGranted(self->m_parts.permissions,
                                                  Velmor::SystemPermission::postEvents)) {
            emit self->hintRequested(PasteService::copiedHint());
            return;
        }
        self->m_clock->wait(self->m_timing.pasteNextKeystroke, [self, run] {
            // Nothing is held yet, so leaving here has nothing to release.
            if (!self || self->m_run != run)
                return;
            // Held from the key press, not from the start of the write (an X11 write alone may take most
            // of a second), until the next head is up: a press of the user's before that would paste
            // this head again and then drop the next one unseen.
            self->holdForOwnPaste(OwnPaste::pasteNext);
            // Taken before the key goes out, so a fast fetch by the target still counts as new.
            const qint64 since = self->fetchCount();
            KeystrokeSender::sendPasteToFront(self->m_parts.keyEventPoster, self->m_parts.keyboardLayout,
                                              self->m_parts.workspace, self->m_parts.pasteboard);
            self->advanceAfterFetch(since, [self] {
                if (self)
                    self->releaseOwnPaste(OwnPaste::pasteNext);
            });
        });
    });
}

void PasteStack::updatePanelFrame()
{
    if (m_window)
        m_window->updateFrame();
}

} // namespace Pellorin
