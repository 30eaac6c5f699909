#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QObject;

namespace Pellorin {

// A log line that counts events of one kind: the first is said at once, the next ones at most once an
// interval with how many came since, the last of a burst by a timer, so a burst is a line or two and
// every event is in some line's count. Lives on one thread, whose event loop runs the timer.
class CountedLogLine {
public:
    // `write` says the line for a count; `context` is the object the timer runs for.
    CountedLogLine(QObject* context, std::chrono::milliseconds interval, std::function<void(qint64)> write);

    void add(qint64 count = 1);
    // What is not said yet, said now.
    void flush();
    qint64 unsaid() const { return m_unsaid; }

private:
    QPointer<QObject> m_context;
    std::chrono::milliseconds m_interval;
    std::function<void(qint64)> m_write;
    qint64 m_unsaid = 0;
    QElapsedTimer m_clock;
    bool m_flushPending = false;
};

} // namespace Pellorin
