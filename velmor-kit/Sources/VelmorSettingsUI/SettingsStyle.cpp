/*
 * Works out colours, a font and the focus ring from the palette handed in, keeping nothing between
 * calls. The faint shades are the text colour passed through withAlpha, so what lies beneath shows
 * through them. The status colours are chosen by isDark, while drawFocusRing sends the accent
 * through readable, which adjusts it in steps measured by contrast.
 */
#include "VelmorSettingsUI/SettingsStyle.h"

#include "VelmorSystem/SystemColors.h"

#include <QApplication>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace Velmor::SettingsStyle {

// Scales the opacity the colour already has instead of replacing it: 0.6 applied to a colour at
// 0.5 gives 0.3.
QColor withAlpha(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor pageBackground(const QPalette& palette)
{
    return palette.color(QPalette::Base);
}

QColor sidebarBackground(const QPalette& palette)
{
    return palette.color(QPalette::Window);
}

QColor primary(const QPalette& palette)
{
    return palette.color(QPalette::Text);
}

QColor secondary(const QPalette& palette)
{
    return withAlpha(primary(palette), 0.6);
}

QColor tertiary(const QPalette& palette)
{
    return withAlpha(primary(palette), 0.35);
}

QColor cardFill(const QPalette& palette)
{
    return withAlpha(primary(palette), 0.04);
}

QColor fieldFill(const QPalette& palette)
{
    return withAlpha(primary(palette), 0.07);
}

QColor divider(const QPalette& palette)
{
    return withAlpha(primary(palette), 0.12);
}

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

double contrast(const QColor& first, const QColor& second)
{
    const auto luminance = [](const QColor& color) {
        const auto channel = [](double value) {
            // Channels are gamma-encoded sRGB and must be made linear before the weighted sum
            // below gives a luminance.
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    const double a = luminance(first);
    const double b = luminance(second);
    // The lighter colour is always on top, so argument order does not matter: black and white give
    // 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readable(const QColor& color, const QColor& background)
{
    constexpr double wanted = 4.5;
    const bool lighten = background.lightnessF() < 0.5;
    QColor result = color;
    // contrast ignores alpha, so the ratio holds only for an opaque colour.
    result.setAlpha(255);
    // Each step changes the brightness by about 6 percent. The cap ends the loop for a pair that
    // does not reach the ratio.
    for (int step = 0; step < 40 && contrast(result, background) < wanted; ++step)
        result = lighten ? result.lighter(106) : result.darker(106);
    return result;
}

bool isDark(const QPalette& palette)
{
    // Reads the active group whatever the palette's current one, so the answer does not change
    // when a window loses focus.
    return palette.color(QPalette::Active, QPalette::Base).lightnessF() < 0.5;
}

QColor orange(const QPalette& palette)
{
    return isDark(palette) ? QColor(0xFF, 0x9F, 0x0A) : QColor(0x8F, 0x4D, 0x00);
}

QColor red(const QPalette& palette)
{
    return isDark(palette) ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB3, 0x26, 0x1A);
}

QColor green(const QPalette& palette)
{
    return isDark(palette) ? SystemColors::green() : QColor(0x13, 0x6C, 0x2E);
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont result = QApplication::font();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

void drawFocusRing(QPainter& painter, const QRectF& bounds, qreal radius, const QPalette& palette)
{
    painter.save();
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QColor inner = pageBackground(palette);
    inner.setAlpha(255);
    painter.setPen(QPen(readable(accent(palette), inner), 2));
    // A pen of 2 is centred on its path, so an inset of 1 covers 0 to 2 pixels from the edge and
    // the inset of 3 below covers 2 to 4. The radii shrink by the same amounts to keep the corners
    // parallel.
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), qMax(0.0, radius - 1), qMax(0.0, radius - 1));
    painter.setPen(QPen(inner, 2));
    painter.drawRoundedRect(bounds.adjusted(3, 3, -3, -3), qMax(0.0, radius - 3), qMax(0.0, radius - 3));
    painter.restore();
}

} // namespace Velmor::SettingsStyle
