#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace Pellorin {

// One stored pasteboard flavor of an item. Flavors with the same entryIndex go back as one
// pasteboard item, in ascending sortIndex.
struct ClipRepresentation {
    QUuid id;
    QUuid itemID;
    QString type;
    QByteArray data;
    qint64 entryIndex = 0;
    qint64 sortIndex = 0;

    bool operator==(const ClipRepresentation&) const = default;
};

inline size_t qHash(const ClipRepresentation& r, size_t seed = 0) noexcept
{
    return qHashMulti(seed, r.id, r.itemID, r.type, r.data, r.entryIndex, r.sortIndex);
}

} // namespace Pellorin
