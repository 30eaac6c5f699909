#pragma once

#include <QString>

namespace Pellorin {

// The one folding the full-text index and the search agree on: what is written into clip_fts and every
// search text pass through it, so a term finds the texts that hold it whichever form either was typed in.
namespace SearchFolding {

// Canonical composition, then Cyrillic IO folded to IE (both cases), and a nul made a space. Letter case
// stays.
QString normalize(const QString& text);
// Whether normalize() keeps the character as it is whatever stands beside it: ASCII but nul, the letters and
// signs of Latin-1 and Latin Extended-A, and the Cyrillic of U+0400 to U+045F but for ё and Ё, which it
// replaces. Each is its own composed form, and none a mark that could compose with the one before it.
bool keptByFolding(char32_t c);

} // namespace SearchFolding

} // namespace Pellorin
