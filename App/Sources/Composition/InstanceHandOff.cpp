/*
 * Passes a Qt path and message to QuickHandOff as raw pointers; the encoded path lives only until
 * that call returns.
 */
#include "Composition/InstanceHandOff.h"

#include <QFile>

namespace Pellorin::InstanceHandOff {

Outcome send(const QString& path, const QByteArray& message, int timeoutMs)
{
    return QuickHandOff::send(QFile::encodeName(path).constData(), message.constData(),
                              std::size_t(message.size()), timeoutMs);
}

} // namespace Pellorin::InstanceHandOff
