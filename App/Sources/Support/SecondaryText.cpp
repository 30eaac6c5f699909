/*
 * Fades a palette colour by scaling the alpha it already has: 1.0 becomes 0.55, and 0.5 becomes
 * 0.275.
 */
#include "Support/SecondaryText.h"

namespace Pellorin::SecondaryText {

QColor colour(const QPalette& palette, QPalette::ColorRole role)
{
    QColor colour = palette.color(role);
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace Pellorin::SecondaryText
