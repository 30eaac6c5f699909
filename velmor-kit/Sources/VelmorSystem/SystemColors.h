#pragma once

#include <QColor>

// The desktop's named colours as tiles, toasts and check marks fill them, one definition each, so the
// settings' section tiles, the welcome tour and the toasts agree. Not for text: on a light background the
// green is too pale to read (SettingsStyle::green keeps text legible).
namespace Velmor::SystemColors {

QColor gray();   // #8E8E93
QColor blue();   // #0A84FF
QColor red();    // #FF3B30
QColor teal();   // #30B0C7
QColor green();  // #34C759
QColor orange(); // #FF9500
QColor purple(); // #AF52DE

} // namespace Velmor::SystemColors
