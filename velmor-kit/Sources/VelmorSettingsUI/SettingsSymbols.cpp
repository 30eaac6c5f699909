/*
 * Finds the drawing for a symbol name and tints it. Both has and image ask hasOwn first and turn
 * to SymbolImages when it says no; hasOwn goes through bundledPath, which registers the resources
 * before any lookup. icon wraps the result of image.
 */
#include "VelmorSettingsUI/SettingsSymbols.h"

#include "VelmorSystem/SymbolImages.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>

// Resources of a static library are registered only when someone asks for them by name.
static void initSettingsSymbolResources()
{
    // The macro declares the function it calls, so it has to be expanded outside any namespace to
    // link.
    Q_INIT_RESOURCE(VelmorSettingsUISymbols);
}

namespace Velmor::SettingsSymbols {

namespace {
QString bundledPath(const QString& symbol)
{
    static const bool registered = [] {
        initSettingsSymbolResources();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/VelmorSettingsUI/symbols/") + symbol + QStringLiteral(".svg");
}

bool hasOwn(const QString& symbol)
{
    // A name with a slash is left to SymbolImages, which keeps lookups here directly inside the
    // symbols folder.
    return !symbol.isEmpty() && !symbol.contains(QLatin1Char('/')) && QFile::exists(bundledPath(symbol));
}
} // namespace

bool has(const QString& symbol)
{
    return hasOwn(symbol) || SymbolImages::hasBundledImage(symbol) ||
           !SymbolImages::themeIconName(symbol).isEmpty();
}

QImage image(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio)
{
    if (side <= 0)
        return {};
    if (!hasOwn(symbol))
        return SymbolImages::image(symbol, side, tint, devicePixelRatio);
    return SymbolImages::tintedDrawing(bundledPath(symbol), side, tint, devicePixelRatio);
}

QIcon icon(const QString& symbol, int side, const QColor& tint)
{
    // Without an application object there is no ratio to ask for, so the icon is drawn at 1.0.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QImage drawn = image(symbol, side, tint, ratio);
    if (drawn.isNull())
        return {};
    return QIcon(QPixmap::fromImage(drawn));
}

} // namespace Velmor::SettingsSymbols
