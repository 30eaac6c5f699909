/*
 * Renders a symbol from the shared images if they have it, else from this panel's SVG resources,
 * and gives a null pixmap if neither yields an image.
 */
#include "Stack/StackSymbols.h"

#include "VelmorSystem/SymbolImages.h"

#include <QImage>

// A static library's resources are registered by hand, outside any namespace.
static void registerStackSymbols()
{
    // The static's initializer runs once, so repeated calls register nothing again.
    static const bool registered = [] {
        Q_INIT_RESOURCE(StackSymbols);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace Pellorin::StackSymbols {

QPixmap pixmap(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio)
{
    QImage image;
    if (Velmor::SymbolImages::hasBundledImage(symbol)) {
        image = Velmor::SymbolImages::image(symbol, side, tint, devicePixelRatio);
    } else {
        registerStackSymbols();
        image = Velmor::SymbolImages::tintedDrawing(QStringLiteral(":/stack/Symbols/%1.svg").arg(symbol),
                                                    side, tint, devicePixelRatio);
    }
    if (image.isNull())
        return {};
    QPixmap result = QPixmap::fromImage(image);
    // Qt divides the pixel size by this ratio when drawing: 32 pixels at ratio 2 take up 16.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace Pellorin::StackSymbols
