/*
 * Derives a card's size from the strip's height, then splits that card into title band, preview
 * area and footer.
 */
#include "Panel/CardGeometry.h"

#include <algorithm>

namespace Pellorin::CardGeometry {

QSizeF cardSize(qreal stripHeight)
{
    // A strip 424 high gives a card 340 by 400; below 124 the minimum wins and the card eats into
    // its padding.
    const qreal height = std::max(stripHeight - 2 * stripPadding, minimumCardHeight);
    return {std::min(height, maximumCardWidth), height};
}

Bands bands(const QSizeF& card, bool hasTitle)
{
    Bands result;
    if (card.height() >= tallCardHeight) {
        result.top = TopBand::header;
        result.topHeight = headerHeight;
    } else if (hasTitle) {
        result.top = TopBand::compactTitle;
        result.topHeight = compactTitleHeight;
    }
    result.contentHeight = std::max(card.height() - result.topHeight - footerHeight, 0.0);
    return result;
}

qreal fileIconSide(qreal contentHeight)
{
    return std::clamp(contentHeight * 0.45, 28.0, 72.0);
}

} // namespace Pellorin::CardGeometry
