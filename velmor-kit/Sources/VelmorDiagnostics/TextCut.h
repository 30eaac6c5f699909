#pragma once

#include <QString>

namespace Velmor::TextCut {

// The first `count` user-perceived characters (extended grapheme clusters) of the text.
QString prefix(const QString& text, int count);

// The text cut to `count` user-perceived characters followed by "…" when it is longer; unchanged otherwise.
QString truncated(const QString& text, int count);

} // namespace Velmor::TextCut
