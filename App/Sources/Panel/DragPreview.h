#pragma once

#include "PellorinCore/ClipItem.h"

#include <QList>
#include <QPixmap>
#include <QSize>

namespace Pellorin {

// The picture under the pointer while cards are dragged: a pile of up to three small cards, the first
// on top, and the number of dragged items in a badge when there are several.
namespace DragPreview {

inline constexpr QSize cardSize{120, 84};
inline constexpr int pileShift = 6;
inline constexpr int margin = 4;
inline constexpr int maxCards = 3;

QPixmap render(const QList<ClipItem>& items, qreal devicePixelRatio);

} // namespace DragPreview

} // namespace Pellorin
