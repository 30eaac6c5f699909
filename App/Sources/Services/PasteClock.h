#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

namespace Pellorin {

// The waits a paste is made of: fixed delays around the synthetic keystroke, and the wait for the target to
// fetch what was written. The program's are SystemPasteClock's; tests hold each wait and let it pass when
// they choose, so every step of a paste can be looked at. GUI thread only.
class PasteClock {
public:
    virtual ~PasteClock() = default;

    // Calls `then` on the GUI thread once `duration` has passed on a monotonic clock.
    virtual void wait(std::chrono::milliseconds duration, std::function<void()> then) = 0;
    // Calls `then` on the GUI thread once the pasteboard's fetch count has passed `since` and the fetches
    // have stopped for a moment, or once `limit` has passed.
    virtual void waitForFetch(qint64 since, std::chrono::milliseconds limit, std::function<void()> then) = 0;
    // A monotonic now, so that a step of the wall clock neither skips nor stretches a wait measured from a
    // keystroke. A date only because the paste stack's gate compares dates.
    virtual QDateTime now() const = 0;
};

} // namespace Pellorin
