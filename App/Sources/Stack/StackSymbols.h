#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace Pellorin::StackSymbols {

// A symbol of the stack panel as a square pixmap of `side` pixels in one colour: the shared system
// symbols where they have it, the panel's own drawings otherwise.
QPixmap pixmap(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio);

} // namespace Pellorin::StackSymbols
