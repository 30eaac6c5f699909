#pragma once

#include "QuickHandOff.h"

#include <QByteArray>
#include <QString>

namespace Pellorin {

// The quick way for a start that only carries pellorin: URLs (or nothing at all) to reach the running
// Pellorin: a plain connect and write on its instance socket, before any Qt application object, font or
// display connection exists. The pellorin command does this itself for the URLs it is sure of; the program
// does it for the rest. It never becomes the instance: when nobody answers, the start goes the long way.
namespace InstanceHandOff {

using Outcome = QuickHandOff::Outcome;

// Connects to the socket at `path` (waiting at most `timeoutMs` for a busy listener) and writes `message`.
Outcome send(const QString& path, const QByteArray& message, int timeoutMs = 1000);

} // namespace InstanceHandOff

} // namespace Pellorin
