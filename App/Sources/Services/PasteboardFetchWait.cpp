#include "Services/PasteboardFetchWait.h"

#include "Platform/Pasteboard/Pasteboard.h"

#include <QTimer>

#include <utility>

namespace Pellorin {

PasteboardFetchWait::PasteboardFetchWait(Platform::Pasteboard& pasteboard, std::function<void()> then)
    : QObject(&pasteboard)
    , m_then(std::move(then))
{
}

void PasteboardFetchWait::start(Platform::Pasteboard& pasteboard, qint64 since,
                                std::chrono::milliseconds limit, std::function<void()> then)
{
    if (pasteboard.servedRequestCount() > since) {
        then();
        return;
    }
    auto* wait = new PasteboardFetchWait(pasteboard, std::move(then));
    // Queued: the request is being served right now, and what comes next may write the clipboard.
    connect(
        &pasteboard, &Platform::Pasteboard::requestServed, wait,
        [wait, &pasteboard, since] {
            if (pasteboard.servedRequestCount() > since)
                wait->finish();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(limit, Qt::PreciseTimer, wait, [wait] { wait->finish(); });
}

void PasteboardFetchWait::finish()
{
    if (!m_then)
        return;
    std::exchange(m_then, nullptr)();
    deleteLater();
}

} // namespace Pellorin
