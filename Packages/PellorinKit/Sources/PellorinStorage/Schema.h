#pragma once

#include "PellorinStorage/Database/Migrator.h"

namespace Pellorin::Schema {

// The history database's migrations, in order: "v1", "v2-textLength", "v3-search-rowid-normalization",
// "v4-search-rowid-index".
// Migrations only add: no table, column or index is dropped or renamed, and no row is deleted.
const Migrator& migrator();

} // namespace Pellorin::Schema
