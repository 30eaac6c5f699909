/*
 * Joins the identifiers' bytes, hashes them and shapes part of the hash into a UUID.
 */
#include "PellorinStorage/DerivedUUID.h"

#include "PellorinCore/ContentHasher.h"

namespace Pellorin::UUIDs {

QUuid derived(const QList<QUuid>& ids)
{
    QByteArray bytes;
    bytes.reserve(ids.size() * 16);
    for (const QUuid& id : ids)
        bytes.append(id.toRfc4122());
    // 32 hex digits are 16 bytes, the length fromRfc4122 needs; another length gives a null UUID.
    QByteArray digest = QByteArray::fromHex(ContentHasher::hash(bytes).left(32).toLatin1());
    // The upper four bits become 8, the version: 0x3c turns into 0x8c.
    digest[6] = char(0x80 | (digest[6] & 0x0f));
    digest[8] = char(0x80 | (digest[8] & 0x3f));
    return QUuid::fromRfc4122(digest);
}

} // namespace Pellorin::UUIDs
