/*
 * Runs the waits of a paste on Qt's event loop and hands the wait for a fetch to
 * PasteboardFetchWait.
 */
#include "Services/SystemPasteClock.h"

#include "Services/PasteboardFetchWait.h"

#include <QTimer>

#include <utility>

namespace Pellorin {

SystemPasteClock::SystemPasteClock(Platform::Pasteboard& pasteboard, QObject* parent)
    : QObject(parent)
    , m_pasteboard(pasteboard)
{
}

// `this` is the timer's context object: once the clock is destroyed, `then` is not called.
void SystemPasteClock::wait(std::chrono::milliseconds duration, std::function<void()> then)
{
    // A precise timer: coarse timers may fire up to 5 % late, which the keystroke timing cannot take.
    QTimer::singleShot(duration, Qt::PreciseTimer, this, std::move(then));
}

void SystemPasteClock::waitForFetch(qint64 since, std::chrono::milliseconds limit, std::function<void()> then)
{
    PasteboardFetchWait::start(m_pasteboard, since, limit, std::move(then));
}

QDateTime SystemPasteClock::now() const
{
    // The steady clock's starting point is unspecified, so the result is no calendar date: only
    // the difference between two calls has a meaning.
    const auto sinceBoot = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(sinceBoot.count(), Qt::UTC);
}

} // namespace Pellorin
