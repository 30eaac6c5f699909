#pragma once

#include "PellorinCore/ClipItem.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <memory>

class QMimeData;

namespace Pellorin {

class ClipStore;

// What cards dragged out of the panel hand over. X11 carries one data object per drag, so the items
// become one: text-like items their joined text; others the file list of their files (images written
// to private drag files first) and the first image as PNG. Every drag carries the item references, by
// which the panel's own pinboard tabs know the items.
namespace ClipDrag {

// The references as they travel: {"ids":["<UUID>",...]}, identifiers upper-case, in drag order.
QByteArray encodeItemReference(const QList<QUuid>& ids);
// The drag's data; null when none of the items has anything to give.
std::unique_ptr<QMimeData> mimeData(const QList<ClipItem>& items, const ClipStore& store);

} // namespace ClipDrag

} // namespace Pellorin
