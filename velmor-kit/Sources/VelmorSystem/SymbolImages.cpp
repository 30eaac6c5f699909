#include "VelmorSystem/SymbolImages.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

// Resources of a static library are registered only when someone asks for them by name.
static void initSymbolResources()
{
    Q_INIT_RESOURCE(VelmorSystemSymbols);
}

namespace Velmor::SymbolImages {

namespace {
struct Entry {
    const char* symbol;
    const char* themeName;
};

constexpr std::array<Entry, 5> table{{
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"xmark.circle.fill", "dialog-error"},
    {"hand.raised.fill", "process-stop"},
    {"checkmark.circle.fill", "emblem-default"},
    {"doc.on.clipboard.fill", "edit-paste"},
}};

QString bundledPath(const QString& symbol)
{
    static const bool registered = [] {
        initSymbolResources();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/VelmorSystem/symbols/") + symbol + QStringLiteral(".svg");
}

// Keeps the drawing's shape and paints it in the tint, the way template symbols are shown.
QImage tinted(QImage image, const QColor& tint)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}
} // namespace

QString themeIconName(const QString& symbol)
{
    for (const Entry& entry : table) {
        if (symbol == QLatin1String(entry.symbol))
            return QString::fromLatin1(entry.themeName);
    }
    return {};
}

bool hasBundledImage(const QString& symbol)
{
    return !symbol.isEmpty() && QFile::exists(bundledPath(symbol));
}

QImage image(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio)
{
    // A theme draws the mark of such an icon (the cross of "dialog-error") in white on its coloured
    // fill, and tinting paints mark and fill alike: a plain disc. The bundled drawings cut their marks out
    // of the fill, so they come first; a theme's icon stands in only for a symbol none is bundled for.
    if (hasBundledImage(symbol))
        return tintedDrawing(bundledPath(symbol), side, tint, devicePixelRatio);
    const QString themeName = themeIconName(symbol);
    if (themeName.isEmpty() || !QIcon::hasThemeIcon(themeName))
        return {};
    const int pixels = qRound(side * devicePixelRatio);
    if (pixels <= 0)
        return {};
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        QIcon::fromTheme(themeName).paint(&painter, result.rect());
    }
    result = tinted(result, tint);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QImage tintedDrawing(const QString& svgPath, int side, const QColor& tint, qreal devicePixelRatio)
{
    const int pixels = qRound(side * devicePixelRatio);
    if (pixels <= 0 || !QFile::exists(svgPath))
        return {};
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid())
        return {};
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(result.rect()));
    }
    result = tinted(result, tint);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace Velmor::SymbolImages
