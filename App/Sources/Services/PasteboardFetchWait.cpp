#include "Services/PasteboardFetchWait.h"

#include "Platform/Pasteboard/Pasteboard.h"

#include <utility>

namespace Pellorin {

namespace {

// How much longer the fetches must stay quiet; zero or less once they have been quiet long enough.
std::chrono::steady_clock::duration quietLeft(const Platform::Pasteboard& pasteboard,
                                              std::chrono::milliseconds quiet)
{
    return pasteboard.lastServedRequestAt() + quiet - std::chrono::steady_clock::now();
}

} // namespace

PasteboardFetchWait::PasteboardFetchWait(Platform::Pasteboard& pasteboard, qint64 since,
                                         std::chrono::milliseconds quiet, std::function<void()> then)
    : QObject(&pasteboard)
    , m_pasteboard(pasteboard)
    , m_since(since)
    , m_quiet(quiet)
    , m_then(std::move(then))
{
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_quietTimer, &QTimer::timeout, this, &PasteboardFetchWait::check);
}

void PasteboardFetchWait::start(Platform::Pasteboard& pasteboard, qint64 since,
                                std::chrono::milliseconds limit, std::function<void()> then,
                                std::chrono::milliseconds quiet)
{
    if (pasteboard.servedRequestCount() > since &&
        quietLeft(pasteboard, quiet) <= std::chrono::nanoseconds(0)) {
        then();
        return;
    }
    auto* wait = new PasteboardFetchWait(pasteboard, since, quiet, std::move(then));
    // Queued: the request is being served right now, and what comes next may write the clipboard.
    connect(&pasteboard, &Platform::Pasteboard::requestServed, wait, &PasteboardFetchWait::check,
            Qt::QueuedConnection);
    QTimer::singleShot(limit, Qt::PreciseTimer, wait, [wait] { wait->finish(); });
    wait->check();
}

void PasteboardFetchWait::check()
{
    if (!m_then || m_pasteboard.servedRequestCount() <= m_since)
        return;
    const auto left = quietLeft(m_pasteboard, m_quiet);
    if (left <= std::chrono::nanoseconds(0))
        return finish();
    // Rounded up: a timer that fires a moment early would only find the fetches not quiet yet.
    m_quietTimer.start(std::chrono::ceil<std::chrono::milliseconds>(left));
}

void PasteboardFetchWait::finish()
{
    if (!m_then)
        return;
    m_quietTimer.stop();
    std::exchange(m_then, nullptr)();
    deleteLater();
}

} // namespace Pellorin
