#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QRectF>

class QPainter;

namespace Velmor {

// The look shared by every settings pane and onboarding page. Colours are derived from the palette
// (foreground over background at a low opacity), so a dark theme stays readable. Sizes are logical
// pixels; fonts are the application font at a pixel size.
namespace SettingsStyle {

inline constexpr int cardRadius = 10;
inline constexpr QMargins rowPadding{14, 10, 14, 10}; // left, top, right, bottom
inline constexpr int pageMaxWidth = 760;

QColor pageBackground(const QPalette& palette);
QColor sidebarBackground(const QPalette& palette);
QColor cardFill(const QPalette& palette);
QColor fieldFill(const QPalette& palette);
QColor divider(const QPalette& palette);
QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor accent(const QPalette& palette);
// Warnings, destructive actions and granted states, as text: each shade keeps 4.5:1 against the
// palette's backgrounds, a deeper one on a light theme and a brighter one on a dark theme.
QColor orange(const QPalette& palette);
QColor red(const QPalette& palette);
QColor green(const QPalette& palette);
// The palette's page is dark.
bool isDark(const QPalette& palette);
// The contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor& first, const QColor& second);
// The colour, deepened (or, on a dark background, lightened) just enough to stand 4.5:1 against the
// background: accent fills under white titles, accent texts on the page.
QColor readable(const QColor& color, const QColor& background);
// The palette colour at the given opacity.
QColor withAlpha(QColor color, qreal opacity);

QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// The keyboard focus ring, inside the rounded rectangle: a full-strength accent edge with a line of the
// page's colour inside it, so that it shows on a filled control (a switched-on switch, an accent button)
// as plainly as on an empty one, in a light and a dark theme.
void drawFocusRing(QPainter& painter, const QRectF& bounds, qreal radius, const QPalette& palette);

} // namespace SettingsStyle

} // namespace Velmor
