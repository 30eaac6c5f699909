#pragma once

#include "PellorinStorage/Database/SqlValue.h"
#include "PellorinStorage/SearchQuery.h"

#include <QList>
#include <QString>

namespace Pellorin {

class Connection;

// How the history query narrows clip_item to the rows of a search. The same condition calls for
// opposite plans depending on how many rows it matches, which SQLite cannot know in advance:
// - few matches: start from them and read their items through the searchRowID index; walking the
//   history in order would visit every item to find none;
// - many matches: walk the history most recently used first and stop at the limit, which takes a
//   few dozen items, where reading every match's item would take tens of thousands.
// A first pass over the full-text table, cut off just past the threshold, tells the two apart.
struct SearchRestriction {
    // Matches up to this many are read by index.
    static constexpr int fewMatches = 1000;

    // True when nothing matches: the query can answer an empty list without running.
    bool matchesNothing = false;
    // " INDEXED BY ..." to follow the clip_item table in the FROM clause, or empty.
    QString indexHint;
    // The fragment to append to the WHERE clause (starting with " AND "), and its arguments.
    QString sql;
    QList<SqlValue> arguments;

    // Runs the first pass on `db`, inside the caller's read.
    static SearchRestriction choose(Connection& db, const SearchQuery::Condition& condition);
};

} // namespace Pellorin
