#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>

class QMimeData;

namespace Pellorin {

class ClipEditing;

// Cards dropped on a pinboard tab: the item references a panel drag carries, and their pinning.
namespace PinboardDrop {

// The pasteboard type of a panel drag's item references; its payload is JSON {"ids": [...]}.
inline const QString itemReferenceType = QStringLiteral("app.pellorin.item-reference");
// A reference payload larger than this is no panel drag of ours and is not read.
inline constexpr qsizetype maxReferenceBytes = 4 * 1024 * 1024;

bool carriesItemReferences(const QMimeData* data);
// The identifiers of the references, in order; empty for anything that is not a reference payload.
QList<QUuid> itemIDs(const QMimeData* data);
QList<QUuid> decode(const QByteArray& payload);

// Pins the items to the pinboard so that they end up first in drag order: from the last to the first,
// each put at the top. A failed pin is reported as "Pinning item" and the others are still pinned.
void pin(ClipEditing& store, const QList<QUuid>& itemIDs, const QUuid& pinboardID,
         const std::function<QDateTime()>& now,
         const std::function<void(const QString& operation, const std::exception& error)>& report);

} // namespace PinboardDrop

} // namespace Pellorin
