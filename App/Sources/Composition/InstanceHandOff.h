#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Pellorin {

// The quick way for a start that only carries pellorin: URLs (or nothing at all) to reach the running
// Pellorin: a plain connect and write on its instance socket, before any Qt application object, font or
// display connection exists, so that a command bound to a key opens the panel about as fast as the
// program's own shortcut. It never becomes the instance: when nobody answers, the start goes the long way.
namespace InstanceHandOff {

enum class Outcome {
    noInstance, // nobody listens there (or the path can't be a socket): start normally
    handedOver, // the whole message was written and the socket closed
    failed,     // an instance answered but did not take the whole message
};

// Connects to the socket at `path` (waiting at most `timeoutMs` for a busy listener) and writes `message`.
Outcome send(const QString& path, const QByteArray& message, int timeoutMs = 1000);

} // namespace InstanceHandOff

} // namespace Pellorin
