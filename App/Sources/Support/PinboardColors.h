#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// The pinboards' palette as people see it: colour names, the colour of a stored hex value and the small
// round swatch of the colour menus.
namespace Pellorin::PinboardColors {

// The palette colour's name ("Red" … "Gray") for a hex value in any letter case; any other value is
// returned unchanged.
QString colorName(const QString& hex);
// The colour of a stored value; a value that does not parse is a mid grey.
QColor color(const QString& hex);
// A 12 × 12 image (at the ratio) holding a circle in the colour, inset by 1 on every side.
QImage swatch(const QColor& color, qreal devicePixelRatio = 1.0);

} // namespace Pellorin::PinboardColors
