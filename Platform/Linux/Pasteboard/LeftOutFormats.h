#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace Platform {

// The formats of one copy a read left out because what was left of its budget could not hold them.
// Said in one log line once the read is over (on destruction), when there are any.
class LeftOutFormats {
public:
    explicit LeftOutFormats(qint64 budget)
        : m_budget(budget)
    {
    }
    ~LeftOutFormats();
    LeftOutFormats(const LeftOutFormats&) = delete;
    LeftOutFormats& operator=(const LeftOutFormats&) = delete;

    void add(const QByteArray& format);
    bool isEmpty() const { return m_formats.isEmpty(); }

private:
    qint64 m_budget;
    QList<QByteArray> m_formats;
};

} // namespace Platform
