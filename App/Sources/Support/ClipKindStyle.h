#pragma once

#include "PellorinCore/ClipKind.h"

#include <QColor>
#include <QString>

// How a kind of clip is named and coloured wherever it is shown.
namespace Pellorin::ClipKindStyle {

// "Text", "Rich Text", "Link", "Color", "Image", "File".
QString displayName(ClipKind kind);
// The card tint of a clip whose application gives no colour of its own.
QColor fallbackTint(ClipKind kind);
// The symbol the kind filter and the cards show for the kind.
QString symbol(ClipKind kind);

} // namespace Pellorin::ClipKindStyle
