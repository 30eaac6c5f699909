#include "Stack/StackSymbols.h"

#include "VelmorSystem/SymbolImages.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// A static library's resources are registered by hand, outside any namespace.
static void registerStackSymbols()
{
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
        const QString path = QStringLiteral(":/stack/Symbols/%1.svg").arg(symbol);
        if (!QFile::exists(path))
            return {};
        const int pixels = qRound(side * devicePixelRatio);
        image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QSvgRenderer(path).render(&painter, QRectF(image.rect()));
        // Keep the drawing's shape and paint it in the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QString kindSymbol(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
        return QStringLiteral("text.alignleft");
    case ClipKind::richText:
        return QStringLiteral("textformat");
    case ClipKind::link:
        return QStringLiteral("link");
    case ClipKind::color:
        return QStringLiteral("paintpalette");
    case ClipKind::image:
        return QStringLiteral("photo");
    case ClipKind::file:
        return QStringLiteral("doc");
    }
    return QStringLiteral("doc");
}

} // namespace Pellorin::StackSymbols
