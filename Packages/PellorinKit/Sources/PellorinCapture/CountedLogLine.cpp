#include "PellorinCapture/CountedLogLine.h"

#include <QTimer>

namespace Pellorin {

CountedLogLine::CountedLogLine(QObject* context, std::chrono::milliseconds interval,
                               std::function<void(qint64)> write)
    : m_context(context)
    , m_interval(interval)
    , m_write(std::move(write))
{
}

void CountedLogLine::add(qint64 count)
{
    if (count <= 0)
        return;
    m_unsaid += count;
    if (!m_clock.isValid() || m_clock.elapsed() >= m_interval.count()) {
        flush();
        return;
    }
    if (m_flushPending || !m_context)
        return;
    m_flushPending = true;
    QTimer::singleShot(m_interval, m_context, [this] {
        m_flushPending = false;
        flush();
    });
}

void CountedLogLine::flush()
{
    if (m_unsaid == 0)
        return;
    m_write(m_unsaid);
    m_unsaid = 0;
    m_clock.start();
}

} // namespace Pellorin
