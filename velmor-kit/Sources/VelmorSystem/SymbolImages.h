#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace Velmor {

// The symbol names the application asks for, drawn from the bundled silhouettes, whose marks are cut out
// of their fill, and from the icon theme for a name none is bundled for (a bare X server has no theme).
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
