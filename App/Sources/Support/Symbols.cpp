/*
 * Finds the drawing for a symbol name and turns it into a tinted pixmap or an icon. The program's
 * own resource folder is asked first and Velmor::SymbolImages second, so an own drawing wins over
 * a shared one of the same name. Finished pixmaps are shared through Qt's pixmap cache.
 */
#include "Support/Symbols.h"

#include "VelmorSystem/SymbolImages.h"

#include <QFile>
#include <QPixmapCache>
#include <QImage>

// A static library's resources are registered by hand, outside any namespace.
static void registerSupportSymbols()
{
    // The static initialiser runs once, at the first call, even when several threads arrive
    // together; later calls cost next to nothing, so ownPath can call this every time.
    static const bool registered = [] {
        Q_INIT_RESOURCE(SupportSymbols);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace Pellorin::Symbols {

namespace {
QString ownPath(const QString& symbol)
{
    registerSupportSymbols();
    return QStringLiteral(":/support/Symbols/%1.svg").arg(symbol);
}

} // namespace

bool exists(const QString& symbol)
{
    return !symbol.isEmpty() &&
           (QFile::exists(ownPath(symbol)) || Velmor::SymbolImages::hasBundledImage(symbol));
}

// The key holds all that changes the pixels, the tint's alpha included. A ratio of 1.25 is written
// as 125, so ratios that agree to two decimals share an entry.
QPixmap pixmap(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio)
{
    // Qt's pixmap cache lets go of its pixmaps with the application, which a static map would not.
    const QString key = QStringLiteral("pellorin-symbol:%1:%2:%3:%4")
                            .arg(symbol)
                            .arg(side)
                            .arg(tint.rgba(), 0, 16)
                            .arg(qRound(devicePixelRatio * 100));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QImage image;
    const QString path = ownPath(symbol);
    if (QFile::exists(path)) {
        image = Velmor::SymbolImages::tintedDrawing(path, side, tint, devicePixelRatio);
    } else {
        image = Velmor::SymbolImages::image(symbol, side, tint, devicePixelRatio);
    }
    QPixmap result = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    if (!result.isNull())
        result.setDevicePixelRatio(devicePixelRatio);
    // A null pixmap is not kept, so an unknown name is looked up again at each call.
    if (!result.isNull())
        QPixmapCache::insert(key, result);
    return result;
}

QIcon icon(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio)
{
    QIcon result;
    result.addPixmap(pixmap(symbol, side, tint, devicePixelRatio));
    return result;
}

// Takes no tint and has no fallback to the shared symbols: the name must be one of the own
// drawings.
QIcon colourIcon(const QString& name)
{
    return QIcon(ownPath(name));
}

} // namespace Pellorin::Symbols
