/*
 * Draws a rounded, gradient-filled tile with a symbol through one static routine, paint, which
 * both the widget's paint event and the pixmap builder call, so the two come out alike. Positions
 * and sizes are in logical units; the device pixel ratio is passed along separately.
 */
#include "VelmorSettingsUI/IconTile.h"

#include "VelmorSettingsUI/SettingsSymbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Velmor {

IconTile::IconTile(const QString& symbol, const QColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_size(size)
{
    setObjectName(QStringLiteral("IconTile"));
    setFixedSize(size, size);
}

void IconTile::paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color,
                     qreal devicePixelRatio)
{
    // Radius and symbol size follow from the width alone, so the rect is expected to be square.
    const int size = qRound(rect.width());
    // Paired with restore below, so a caller's painter gets its hints, font and pen back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, color.lighter(112));
    gradient.setColorAt(1, color.darker(108));
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius(size), cornerRadius(size));
    painter.fillPath(path, gradient);
    // A side of 22 gives 0.52 * 22 = 11.44, so a glyph of 11, placed 5.5 in from each edge. The
    // floor of 1 keeps a tiny tile from asking for a zero-sized image.
    const int glyph = qMax(1, qRound(symbolSize(size)));
    const QImage image = SettingsSymbols::image(symbol, glyph, Qt::white, devicePixelRatio);
    const QPointF origin(rect.x() + (rect.width() - glyph) / 2.0, rect.y() + (rect.height() - glyph) / 2.0);
    if (!image.isNull()) {
        painter.drawImage(origin, image);
    } else if (!symbol.isEmpty()) {
        // A symbol without a drawing still marks the tile, with its first letter.
        QFont font = painter.font();
        font.setPixelSize(qMax(1, qRound(symbolSize(size))));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect, Qt::AlignCenter, symbol.left(1).toUpper());
    }
    painter.restore();
}

QPixmap IconTile::pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    QPixmap result(qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
    // With size 22 and ratio 2 the pixmap holds 44 by 44 pixels, and this line lets paint still
    // work in a 22 by 22 square.
    result.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap starts with undefined content, which would show outside the rounded corners.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, QRectF(0, 0, size, size), symbol, color, devicePixelRatio);
    return result;
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_symbol, m_color, devicePixelRatioF());
}

} // namespace Velmor
