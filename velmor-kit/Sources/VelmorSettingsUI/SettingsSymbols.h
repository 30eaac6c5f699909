#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace Velmor {

// Symbol images of the settings kit: its own bundled drawings first, then the support module's symbols
// (icon theme or bundled silhouettes).
namespace SettingsSymbols {

bool has(const QString& symbol);
// A square image of `side` logical pixels in one colour; null when no drawing exists for the name.
QImage image(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& symbol, int side, const QColor& tint);

} // namespace SettingsSymbols

} // namespace Velmor
