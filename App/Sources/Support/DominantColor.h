#pragma once

#include <QColor>
#include <QImage>

#include <optional>

namespace Pellorin {

// The colour that stands for an application icon on a card: the strongest hue of a 24 × 24 rendering,
// kept readable under white text, or a grey-blue when the icon is mostly grey. Nothing for a null image.
std::optional<QColor> dominantColor(const QImage& image);

} // namespace Pellorin
