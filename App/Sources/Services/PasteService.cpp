/*
 * Puts clips on the clipboard and, where synthetic key events are permitted, sends the paste
 * keystroke to the application in front. A paste runs as a chain of callbacks: a worker builds the
 * payload from the store, the GUI thread writes it, the keystroke goes out, and fixed and fetch
 * waits follow before the next batch or the end. The state of the chain lives in a shared task, of
 * which the service keeps only the newest. Starting another paste cancels the one before, and
 * cancelled steps notice it when their callback runs. Without the permission the chain ends after
 * the write, with a hint to paste by hand.
 */
#include "Services/PasteService.h"

#include "Support/AppSettings.h"
#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/PasteBatches.h"
#include "PellorinPaste/KeystrokeSender.h"
#include "PellorinPaste/PasteboardWriter.h"
#include "PellorinStorage/ClipEditing.h"
#include "Platform/AppPresence/AppPresence.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Services/SystemPasteClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace Pellorin {

// One paste in progress. A cancelled task stops at its next check; a wait that is under way when the
// task is cancelled ends at once, as if its time had passed.
struct PasteService::PasteTask {
    // Each inner list is written to the clipboard and pasted with a keystroke of its own.
    QList<QList<ClipItem>> batches;
    bool plainText = false;
    // Sampled when the paste is asked for, since hiding changes the answer; it decides both
    // whether to hide and which delay precedes the first keystroke.
    bool wasActive = false;
    bool cancelled = false;
    std::function<void()> resume; // the continuation of the wait under way, if any
    quint64 step = 0;             // counts the waits, so that a late wake of an earlier one is ignored
    qint64 fetchesAtKeystroke = 0;
};

PasteService::PasteError::PasteError(Code code)
    : Velmor::Error(
          QStringLiteral("Paste"), code,
          QCoreApplication::translate("PasteService", "The content of this item is no longer available."))
{
}

PasteService::PasteService(Parts parts, std::unique_ptr<PasteClock> clock, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_clock(std::move(clock))
{
    m_workers.setObjectName(QStringLiteral("Pellorin paste"));
    // Reads m_parts, not the parameter, which has been moved from by now.
    if (!m_clock)
        m_clock = std::make_unique<SystemPasteClock>(m_parts.pasteboard);
}

PasteService::~PasteService()
{
    // Callbacks that fire later find their QPointer null, but the workers still have to end before
    // the members go.
    if (m_pasteTask)
        m_pasteTask->cancelled = true;
    m_workers.waitForDone();
}

QString PasteService::copiedHint()
{
    return QCoreApplication::translate("PasteService", "Copied — press Ctrl+V to paste");
}

QList<QList<ClipItem>> PasteService::batches(const QList<ClipItem>& items)
{
    return PasteBatches::make(items);
}

PasteService::Payload PasteService::payload(const QList<ClipItem>& items, const ClipReading& store)
{
    const bool allText =
        std::all_of(items.begin(), items.end(), [](const ClipItem& item) { return item.isTextLike(); });
    // Several text items become one string; anything else keeps one group per item. Three texts
    // give a single joined string, two texts and an image give three groups, and a lone text keeps
    // all its representations.
    if (items.size() > 1 && allText) {
        QList<QUuid> ids;
        ids.reserve(items.size());
        for (const ClipItem& item : items)
            ids.append(item.id);
        QString joined = store.joinedPlainText(ids);
        // Items without any text: a paste would only empty the user's clipboard.
        if (joined.isEmpty())
            throw PasteError(PasteError::contentMissing);
        return joined;
    }
    QList<Group> groups;
    groups.reserve(items.size());
    for (const ClipItem& item : items) {
        Group representations = store.representations(item.id);
        // One item without content fails the whole payload, so a partial selection is not pasted
        // as if it were complete.
        if (representations.isEmpty())
            throw PasteError(PasteError::contentMissing);
        groups.append(std::move(representations));
    }
    return groups;
}

void PasteService::paste(const QList<ClipItem>& items, std::optional<bool> plainText)
{
    auto task = std::make_shared<PasteTask>();
    task->plainText = plainText.value_or(m_parts.settings.pastePlainTextByDefault());
    task->wasActive = m_parts.presence.isActive();
    const bool mayPostEvents =
        Velmor::SystemPermissions::isGranted(m_parts.permissions, Velmor::SystemPermission::postEvents);
    // Without the permission there is no keystroke to separate batches, and each further write
    // would replace the one before, so all items stay in one batch.
    task->batches = mayPostEvents ? batches(items) : QList<QList<ClipItem>>{items};
    // Cancelling queues the old task's continuation before the new task's start is queued below,
    // so an old task caught in a wait winds up first.
    if (m_pasteTask)
        cancel(m_pasteTask);
    m_pasteTask = task;
    QMetaObject::invokeMethod(
        this,
        [this, task, mayPostEvents] {
            if (mayPostEvents)
                runWithPermission(task);
            else
                runWithoutPermission(task);
        },
        Qt::QueuedConnection);
}

// Creates no task, so a later paste does not cancel it. The use is recorded only for a single
// item, and failures are reported through failed().
void PasteService::copy(const QList<ClipItem>& items, bool plainText)
{
    QMetaObject::invokeMethod(
        this, [this, items, plainText] { writeToPasteboard(items, plainText, true, false, [](bool) {}); },
        Qt::QueuedConnection);
}

void PasteService::runWithPermission(const std::shared_ptr<PasteTask>& task)
{
    if (task->wasActive)
        m_parts.presence.hide();
    pasteBatch(task, 0);
}

void PasteService::pasteBatch(const std::shared_ptr<PasteTask>& task, qsizetype index)
{
    // A use is recorded only when the paste is exactly one item in one batch; writeToPasteboard checks the
    // count.
    const bool markUsed = task->batches.size() == 1;
    writeToPasteboard(
        task->batches.at(index), task->plainText, markUsed, false, [this, task, index](bool written) {
            if (!written || task->cancelled)
                return finish(task);
            emit willSimulatePaste();
            // Later batches have already waited after the previous keystroke, so only the first
            // needs a delay here, for the target to be ready.
            if (index > 0)
                return sendBatch(task, index);
            sleep(task, task->wasActive ? Timing::firstKeystrokeAfterHiding : Timing::firstKeystroke,
                  [this, task, index] {
                      if (task->cancelled)
                          return finish(task);
                      sendBatch(task, index);
                  });
        });
}

void PasteService::sendBatch(const std::shared_ptr<PasteTask>& task, qsizetype index)
{
    // Counted before the keystroke goes out; taken afterwards, a quick target's fetch would
    // already be included and the wait would look for another.
    task->fetchesAtKeystroke = m_parts.pasteboard.servedRequestCount();
    // The keystroke of the application in front: a terminal's, which Ctrl+V is not.
    KeystrokeSender::sendPasteToFront(m_parts.keyEventPoster, m_parts.layout, m_parts.workspace,
                                      m_parts.pasteboard);
    if (index + 1 < task->batches.size()) {
        // The next batch overwrites the clipboard, so the target gets a fixed minimum time and
        // then, within the limit, the chance to fetch this one.
        sleep(task, Timing::betweenBatches, [this, task, index] {
            if (task->cancelled)
                return finish(task);
            awaitFetch(task, Timing::betweenBatches, [this, task, index] {
                if (task->cancelled)
                    return finish(task);
                pasteBatch(task, index + 1);
            });
        });
        return;
    }
    // Runs even when cancelled during the waits: the keystroke is out, so the stack's head must come back.
    sleep(task, Timing::beforeRestore, [this, task] {
        auto restore = [this, task] {
            emit didSimulatePaste();
            finish(task);
        };
        // The signal is still sent, but the wait for the fetch is skipped.
        if (task->cancelled)
            return restore();
        awaitFetch(task, Timing::beforeRestore, restore);
    });
}

void PasteService::runWithoutPermission(const std::shared_ptr<PasteTask>& task)
{
    QList<ClipItem> items;
    for (const auto& batch : std::as_const(task->batches))
        items.append(batch);
    writeToPasteboard(items, task->plainText, true, false, [this, task](bool written) {
        if (written && !task->cancelled) {
            emit hintRequested(copiedHint());
            // The permission is requested only if that has not happened before; later pastes just
            // show the hint.
            if (!Velmor::SystemPermissions::wasRequested(Velmor::SystemPermission::postEvents))
                Velmor::SystemPermissions::request(m_parts.permissions, Velmor::SystemPermission::postEvents,
                                                   QCoreApplication::instance(), [](bool) {});
        }
        finish(task);
    });
}

void PasteService::sleep(const std::shared_ptr<PasteTask>& task, std::chrono::milliseconds duration,
                         std::function<void()> then)
{
    suspend(
        task, [this, duration](std::function<void()> wake) { m_clock->wait(duration, std::move(wake)); },
        std::move(then));
}

void PasteService::awaitFetch(const std::shared_ptr<PasteTask>& task, std::chrono::milliseconds waited,
                              std::function<void()> then)
{
    const qint64 since = task->fetchesAtKeystroke;
    // The fixed delay counts towards the fetch limit: were the limit 1000 ms and 300 ms already
    // waited, 700 ms would remain. A longer delay gives 0, not a negative time.
    const std::chrono::milliseconds limit =
        std::max(Timing::fetchLimit - waited, std::chrono::milliseconds(0));
    suspend(
        task,
        [this, since, limit](std::function<void()> wake) {
            m_clock->waitForFetch(since, limit, std::move(wake));
        },
        std::move(then));
}

// Every wait of a task goes through here, one at a time. Both the clock and cancel() may end a
// wait; whichever comes first takes the continuation, and the other finds it gone or the step
// number moved on. If wait 1 is cut short and its continuation begins wait 2, the clock's late
// wake still carries step 1 and is ignored.
void PasteService::suspend(const std::shared_ptr<PasteTask>& task,
                           const std::function<void(std::function<void()> wake)>& start,
                           std::function<void()> then)
{
    // Stored before the wait begins, so that a wake finds it however soon it comes.
    task->resume = std::move(then);
    const quint64 step = ++task->step;
    QPointer<PasteService> self(this);
    start([self, task, step] {
        if (!self || task->step != step)
            return;
        // Emptied before the call, because the continuation may begin the next wait and store its
        // own continuation in the same field.
        if (auto resume = std::exchange(task->resume, nullptr))
            resume();
    });
}

void PasteService::cancel(const std::shared_ptr<PasteTask>& task)
{
    task->cancelled = true;
    // No wait is under way, so the task is in a write or not begun; the flag is seen when that
    // callback runs.
    if (!task->resume)
        return;
    // The cut-short wait resumes after the caller has finished, like a timer that fires now.
    QMetaObject::invokeMethod(
        this,
        [task, step = task->step] {
            if (task->step != step)
                return;
            if (auto resume = std::exchange(task->resume, nullptr))
                resume();
        },
        Qt::QueuedConnection);
}

void PasteService::finish(const std::shared_ptr<PasteTask>& task)
{
    // A stored continuation holds the task that stores it; clearing it breaks that cycle, so the
    // task can be freed.
    task->resume = nullptr;
    // A cancelled task may finish after its successor was installed, and must not clear that one.
    if (m_pasteTask == task)
        m_pasteTask.reset();
}

// Reads the store on a worker and writes on the GUI thread. `done` gets false at once for an empty
// list; otherwise it is called later on the GUI thread, or not at all if the service has gone by
// then.
void PasteService::writeToPasteboard(const QList<ClipItem>& items, bool plainText, bool markUsed,
                                     bool onlyIfUpToDate, std::function<void(bool)> done)
{
    if (items.isEmpty())
        return done(false);
    // The result comes back through the application object, which outlives any worker; the service
    // itself may be gone by then, and the pointer is only read on the GUI thread.
    QPointer<PasteService> self(this);
    std::shared_ptr<ClipEditing> store = m_parts.store;
    // The priority given to the pool orders its queue, not the threads: a payload the user waits
    // for starts ahead of queued use records.
    m_workers.start(
        [self, store, items, plainText, markUsed, onlyIfUpToDate, done = std::move(done)]() mutable {
            std::optional<Payload> built;
            std::exception_ptr failure;
            try {
                built = payload(items, *store);
            } catch (...) {
                // An exception must not leave the pool's thread, so it travels to the GUI thread
                // as a pointer. Either it or `built` is set, which is why `built` can be
                // dereferenced below once no failure is found.
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, items, built = std::move(built), failure, plainText, markUsed, onlyIfUpToDate,
                 done = std::move(done)] {
                    if (!self)
                        return;
                    if (failure) {
                        try {
                            std::rethrow_exception(failure);
                        } catch (const std::exception& error) {
                            emit self->failed(QStringLiteral("Paste"), error);
                        } catch (...) {
                            emit self->failed(QStringLiteral("Paste"),
                                              std::runtime_error("unknown failure while building a paste"));
                        }
                        return done(false);
                    }
                    self->writePayload(items, *built, plainText, markUsed, onlyIfUpToDate, done);
                },
                Qt::QueuedConnection);
        },
        QThread::HighPriority);
}

void PasteService::writePayload(const QList<ClipItem>& items, const Payload& payload, bool plainText,
                                bool markUsed, bool onlyIfUpToDate, const std::function<void(bool)>& done)
{
    // Asked after the build, because the clipboard may have changed while the worker was reading.
    // This refusal emits no failure.
    if (onlyIfUpToDate && !m_parts.monitor.isUpToDate())
        return done(false);
    const bool written =
        std::holds_alternative<QString>(payload)
            ? PasteboardWriter::writePlainText(std::get<QString>(payload), m_parts.pasteboard)
            : PasteboardWriter::write(std::get<QList<Group>>(payload), plainText, m_parts.pasteboard);
    if (!written) {
        emit failed(QStringLiteral("Paste"), PasteError(PasteError::contentMissing));
        return done(false);
    }
    // Follows the write with no return to the event loop between, so the content skipped is the
    // content just written.
    m_parts.monitor.skipCurrentContent();
    if (markUsed && items.size() == 1) {
        const std::shared_ptr<ClipEditing> store = m_parts.store;
        const QUuid id = items.first().id;
        // Taken now, so that time spent in the worker queue does not shift the recorded use.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        m_workers.start(
            [store, id, now] {
                try {
                    store->markUsed(id, now);
                } catch (...) {
                    // A lost use record only shifts the item's place in the history.
                }
            },
            QThread::LowPriority);
    }
    // Does not wait for the use record, so a slow store does not delay the keystroke.
    done(true);
}

} // namespace Pellorin
