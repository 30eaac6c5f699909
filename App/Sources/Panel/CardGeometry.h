#pragma once

#include <QSizeF>

// The measures of the card strip and its cards, worked out from the height the strip is given.
namespace Pellorin::CardGeometry {

inline constexpr qreal stripPadding = 12; // around the row, above and below the cards too
inline constexpr qreal cardSpacing = 14;  // between two cards
inline constexpr qreal minimumCardHeight = 100;
inline constexpr qreal maximumCardWidth = 340;
inline constexpr qreal tallCardHeight = 200; // from here a card has the full header and the detail line
inline constexpr qreal wideCardWidth = 200;  // from here the footer's age is written out in full
inline constexpr qreal headerHeight = 54;
inline constexpr qreal compactTitleHeight = 22;
inline constexpr qreal footerHeight = 28;
inline constexpr qreal cornerRadius = 16;

// Cards are square up to the widest card, then only grow taller.
QSizeF cardSize(qreal stripHeight);

enum class TopBand { none, compactTitle, header };

struct Bands {
    TopBand top = TopBand::none;
    qreal topHeight = 0;
    qreal contentHeight = 0; // the preview area, never negative
    bool operator==(const Bands&) const = default;
};
Bands bands(const QSizeF& card, bool hasTitle);

// The side of each stacked file icon for a preview area of that height.
qreal fileIconSide(qreal contentHeight);

} // namespace Pellorin::CardGeometry
