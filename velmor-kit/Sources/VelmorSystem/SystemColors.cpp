/*
 * Gives each named colour as a fixed, opaque RGB value, so the results do not change with the
 * desktop's theme or palette.
 */
#include "VelmorSystem/SystemColors.h"

namespace Velmor::SystemColors {

QColor gray()
{
    return QColor(0x8E, 0x8E, 0x93);
}

QColor blue()
{
    return QColor(0x0A, 0x84, 0xFF);
}

QColor red()
{
    return QColor(0xFF, 0x3B, 0x30);
}

QColor teal()
{
    return QColor(0x30, 0xB0, 0xC7);
}

QColor green()
{
    return QColor(0x34, 0xC7, 0x59);
}

QColor orange()
{
    return QColor(0xFF, 0x95, 0x00);
}

QColor purple()
{
    return QColor(0xAF, 0x52, 0xDE);
}

} // namespace Velmor::SystemColors
