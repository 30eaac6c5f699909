/*
 * Draws a capsule button entirely by hand from its on state and palette. A click only runs the
 * stored action; the look changes when the owner calls setOn(), which schedules a repaint.
 * sizeHint() and paintEvent() share the same paddings and must be changed together, or the title
 * gets clipped or off balance.
 */
#include "VelmorSettingsUI/Chip.h"

#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SettingsSymbols.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace Velmor {

namespace {
constexpr int horizontalPadding = 9;
constexpr int symbolSide = 10;
constexpr int gap = 4;
} // namespace

Chip::Chip(const QString& title, const std::optional<QString>& symbol, bool on, std::function<void()> action,
           QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_on(on)
{
    setObjectName(QStringLiteral("Chip"));
    setText(title);
    setFont(SettingsStyle::font(12));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(fixedHeight);
    // With both directions fixed, layouts give the chip exactly its sizeHint() width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty std::function would throw when called, so a chip without an action just ignores
        // clicks.
        if (action)
            action();
    });
}

void Chip::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

QColor Chip::foregroundColor() const
{
    return m_on ? SettingsStyle::readable(SettingsStyle::accent(palette()),
                                          SettingsStyle::pageBackground(palette()))
                : SettingsStyle::secondary(palette());
}

QColor Chip::fillColor() const
{
    return m_on ? SettingsStyle::withAlpha(SettingsStyle::accent(palette()), 0.12) : QColor(Qt::transparent);
}

QColor Chip::borderColor() const
{
    return m_on ? SettingsStyle::withAlpha(SettingsStyle::accent(palette()), 0.5)
                : SettingsStyle::withAlpha(SettingsStyle::primary(palette()), 0.12);
}

QSize Chip::sizeHint() const
{
    // A title 40 wide needs 18 + 40 = 58, or 72 with a symbol, which adds 10 and its gap of 4.
    int width = 2 * horizontalPadding + QFontMetrics(font()).horizontalAdvance(text());
    if (m_symbol)
        width += symbolSide + gap;
    return {width, fixedHeight};
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the capsule: half a pixel in from the edge.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    // Radius is half the outline's height, 21 / 2 = 10.5, which makes the ends full half circles.
    capsule.addRoundedRect(outline, outline.height() / 2, outline.height() / 2);
    painter.fillPath(capsule, fillColor());
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(capsule);

    const QColor foreground = foregroundColor();
    int x = horizontalPadding;
    if (m_symbol) {
        const QImage image = SettingsSymbols::image(*m_symbol, symbolSide, foreground, devicePixelRatioF());
        if (!image.isNull())
            painter.drawImage(QPoint(x, (fixedHeight - symbolSide) / 2), image);
        // Advances even when no image came back, so the title starts at 9 + 14 = 23 as sizeHint()
        // reckoned.
        x += symbolSide + gap;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x - horizontalPadding, fixedHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    // Drawn last, over the normal border along the same path.
    if (hasFocus()) {
        painter.setPen(QPen(SettingsStyle::withAlpha(SettingsStyle::accent(palette()), 0.6), 1.5));
        painter.drawPath(capsule);
    }
}

} // namespace Velmor
