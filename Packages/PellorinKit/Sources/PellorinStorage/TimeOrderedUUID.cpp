#include "PellorinStorage/TimeOrderedUUID.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace Pellorin::UUIDs {

QUuid timeOrdered()
{
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    // A clock set before 1970 gives zero, never a wrapped time.
    const quint64 milliseconds = quint64(std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch()));
    for (int i = 0; i < 6; ++i)
        bytes[i] = char((milliseconds >> (8 * (5 - i))) & 0xff);
    bytes[6] = char(0x70 | (bytes[6] & 0x0f));
    bytes[8] = char(0x80 | (bytes[8] & 0x3f));
    return QUuid::fromRfc4122(bytes);
}

} // namespace Pellorin::UUIDs
