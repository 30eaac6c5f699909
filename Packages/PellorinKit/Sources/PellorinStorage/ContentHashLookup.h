#pragma once

#include <QString>

namespace Pellorin::ContentHashLookup {

// The terms of a WHERE clause on clip_item that find the live items holding the content hash bound as
// ?1, through clip_item_on_contentHash. The index keeps the hash's first 16 hex digits only, a third of
// the bytes of the whole hash per item, and the full hash is compared on the rows it gives. 64 bits keep
// those rows to one: a million items hold two that share them by chance with odds of about 1 in 37
// million, and a pair made on purpose takes about 2^32 hashes, three alike about 2^43.
//
// The prefix term must name the index's expression exactly, or the planner cannot use the index. The
// full comparison is written `+contentHash`: a plain `contentHash = ?1` would let the planner put ?1
// in place of the column in the prefix term, which then no longer names the index's expression.
// Statements name the index (INDEXED BY), so a term that stops matching it fails loudly instead of
// turning every copy into a walk over the history.
inline QString liveItemsWithHash()
{
    return QStringLiteral("substr(contentHash, 1, 16) = substr(?1, 1, 16) AND +contentHash = ?1 AND "
                          "deletedAt IS NULL");
}

} // namespace Pellorin::ContentHashLookup
