#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace Velmor {

// The symbol names the application asks for, drawn from the icon theme where it has a matching icon and
// from the bundled silhouettes otherwise (a bare X server has no theme).
namespace SymbolImages {

// The freedesktop icon name for a symbol, or empty when the table has none.
QString themeIconName(const QString& symbol);
// True when a bundled drawing exists for the symbol.
bool hasBundledImage(const QString& symbol);
// The symbol as a square image of `side` device-independent pixels, in one colour; a null image when no
// drawing exists for the name.
QImage image(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio = 1.0);
// An SVG drawing (a file or resource path) as a square image of `side` device-independent pixels, its
// shape painted in the tint; a null image when the side is not positive or the file is no drawing.
QImage tintedDrawing(const QString& svgPath, int side, const QColor& tint, qreal devicePixelRatio = 1.0);

} // namespace SymbolImages

} // namespace Velmor
