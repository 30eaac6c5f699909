#pragma once

#include "PellorinStorage/Database/Migrator.h"

namespace Pellorin::Schema {

// The history database's migrations, in order: "v1", "v2-textLength", "v3-search-rowid-normalization",
// "v4-search-rowid-index", "v5-partial-indexes", "v6-search-merging", "v7-search-external-content",
// "v8-search-rows-without-places", "v9-search-body-from-item-texts", "v10-content-hash-prefix-index",
// "v11-use-order-with-search-rows", "v12-search-page-size", "v13-items-used-out-of-order".
// No column is ever dropped or renamed and no item is deleted. Indexes keep their names; the exceptions
// to "only add" are "v5-partial-indexes", which drops three indexes and creates them again under the
// same names holding only the rows their lookups ask for (live items for the content hash, rows with a
// digest for the thumbnail and payload digests), and "v7-search-external-content", which replaces the
// full-text table's own copy of the texts by the items' (see SearchIndex) and builds its index again, and
// "v8-search-rows-without-places", which builds that index again without the places of its trigrams, and
// "v9-search-body-from-item-texts", which replaces the view the index reads and the folded copies of
// texts it no longer needs, and "v10-content-hash-prefix-index", which builds the content-hash index
// again, under its name, on the first 16 digits of the hash, and "v11-use-order-with-search-rows", which
// replaces the index of items in order of use by one that also holds their search rows, under a name of
// its own, and "v12-search-page-size", which writes the full-text index again in smaller pages.
// "v13-items-used-out-of-order" adds a column that marks the items used out of the order they were copied
// in, and an index of the live ones (see UseOrder).
const Migrator& migrator();

// How many full-text segments of a level are merged at a time, and how many make a level merge whole
// at once; "v6-search-merging" sets them.
inline constexpr int searchAutomerge = 16;
inline constexpr int searchCrisismerge = 32;

// The size in bytes of the full-text index's pages, which "v12-search-page-size" sets.
inline constexpr int searchPageSize = 1000;

} // namespace Pellorin::Schema
