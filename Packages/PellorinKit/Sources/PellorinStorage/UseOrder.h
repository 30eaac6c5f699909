#pragma once

#include <QDateTime>

namespace Pellorin {

class Connection;

// Items are mostly used in the order they were copied in, and a search in order of use leans on that: it
// reads the newest matches of its terms from the full-text index, which lists them in the order of
// copying, and asks about the few items used out of that order alone. An item is used out of order when
// it was used no earlier than an item copied after it: pasted or copied again later, or copied while the
// clock stood later than it stands now. The store marks such items (clip_item.usedOutOfOrder) wherever it
// writes a time of use, and keeps the live ones in an index of their own. A mark is never taken back: an
// item marked that no longer needs to be is only asked about in vain.
//
// Written here rather than kept by a trigger: a statement that fires a trigger runs under a statement
// savepoint, at which the full-text index writes out the rows it holds, so each copy of a burst would have
// left a segment of its own.
namespace UseOrder {

// Marks what the item with search row `searchRow`, just given `usedAt` as its time of use, puts out of
// order: the live items copied before it and used at or after that time, and the item itself unless it is
// the newest copied.
void markAfterUse(Connection& db, qint64 searchRow, const QDateTime& usedAt);

} // namespace UseOrder

} // namespace Pellorin
