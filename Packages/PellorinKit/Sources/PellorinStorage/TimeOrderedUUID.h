#pragma once

#include <QUuid>

namespace Pellorin::UUIDs {

// A new identifier for a stored row (version 7, RFC 9562 variant): the Unix time in milliseconds in its
// first 48 bits, 74 random bits after it. Rows made one after another thus get identifiers that sort one
// after another, and the indexes on them grow at their end: with random identifiers every new row of a
// long history lands on a page of its own in each of them, and a burst of copies rewrote thousands of
// pages that a history of a few hundred items keeps in a handful. Two identifiers made in the same
// millisecond differ in their random bits only.
QUuid timeOrdered();

} // namespace Pellorin::UUIDs
