#pragma once

#include "PellorinCore/ClipItem.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <memory>

namespace Pellorin {

class ClipReading;
class ClipDragMimeData;

// What cards dragged out of the panel hand over. X11 carries one data object per drag, so the items
// become one: text-like items their joined text; others the file list of their files (images written
// to private drag files when a target asks for the list) and the first image as PNG. Every drag
// carries the item references, by which the panel's own pinboard tabs know the items. The data is read
// lazily; the first providers of a drag start reading in the background at once.
namespace ClipDrag {

// How many providers of one drag read their data ahead of the drop.
inline constexpr int prefetchLimit = 8;

// The references as they travel: {"ids":["<UUID>",...]}, identifiers upper-case, in drag order.
QByteArray encodeItemReference(const QList<QUuid>& ids);
// The drag's data; null when none of the items has anything to give. Store reads for the image types
// and the file lists run here; everything else when a target asks.
std::unique_ptr<ClipDragMimeData> mimeData(const QList<ClipItem>& items,
                                           const std::shared_ptr<ClipReading>& store);

} // namespace ClipDrag

} // namespace Pellorin
