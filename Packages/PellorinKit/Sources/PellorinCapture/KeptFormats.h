#pragma once

#include <QStringList>

namespace Pellorin::KeptFormats {

// Of the types the program has no use of its own for, a clip keeps at most this many: an owner may offer
// thousands, and each would be a row of its own.
inline constexpr qsizetype maxOtherTypes = 16;

// The types of one item a copy keeps, in the item's order. Only content is kept: with a file URL only that;
// otherwise every type less those that render what another kept type holds already. Left out are raster
// re-encodings of a picture (GIF, WebP, BMP, icons, the portable bitmaps, TIFF and the like, under whatever
// major type an owner files them) beside a PNG or JPEG, or beside a TIFF kept alone; metafiles, office
// bitmaps, PDF, PICT and object descriptors beside text or a PNG or JPEG; dynamic types; and the other
// programs' types past the first maxOtherTypes, which are counted in `othersLeftOut` when given. Vector
// pictures (SVG and the like) and every other unknown type stay: they may be the only form of what was
// copied. Plain text is never left out, so a copy whose other formats all go keeps its text.
QStringList choose(const QStringList& types, qsizetype* othersLeftOut = nullptr);

} // namespace Pellorin::KeptFormats
