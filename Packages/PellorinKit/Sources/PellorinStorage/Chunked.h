#pragma once

#include <QList>

namespace Pellorin {

// The list in consecutive chunks of `size` (the last holds the rest); none for an empty list.
// SQL IN lists are cut into chunks of this size.
inline constexpr qsizetype inListChunkSize = 500;

template <typename T>
QList<QList<T>> chunked(const QList<T>& list, qsizetype size)
{
    Q_ASSERT(size > 0);
    QList<QList<T>> chunks;
    for (qsizetype start = 0; start < list.size(); start += size)
        chunks.append(list.mid(start, size));
    return chunks;
}

// "?,?,?" for n values.
QString placeholders(qsizetype count);

} // namespace Pellorin
