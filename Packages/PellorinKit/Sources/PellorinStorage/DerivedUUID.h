#pragma once

#include <QList>
#include <QUuid>

namespace Pellorin::UUIDs {

// A deterministic identifier for an ordered list of identifiers (version 8, RFC 9562 variant): the
// first 16 bytes of the SHA-256 of their bytes. The same list always gives the same identifier; the
// order matters.
QUuid derived(const QList<QUuid>& ids);

} // namespace Pellorin::UUIDs
