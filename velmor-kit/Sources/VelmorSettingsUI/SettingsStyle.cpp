#include "VelmorSettingsUI/SettingsStyle.h"

#include <QApplication>

namespace Velmor::SettingsStyle {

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

QColor orange()
{
    return QColor(0xF0, 0x8A, 0x00);
}

QColor red()
{
    return QColor(0xE0, 0x35, 0x2B);
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont result = QApplication::font();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

} // namespace Velmor::SettingsStyle
