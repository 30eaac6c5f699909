#pragma once

#include <QLocale>
#include <QString>

namespace Pellorin {

// A byte count as people read it: "512 MB", "1 GB", "3.4 MB", "0 bytes". The memory style counts in
// units of 1,024 (limits of memory and disk space), the file style in units of 1,000 (sizes of files).
// Takes a floating-point count so that a product that does not fit 64 bits still reads sensibly.
namespace ByteCountText {

enum class Style { memory, file };

QString format(double bytes, Style style, const QLocale& locale = QLocale());

} // namespace ByteCountText

} // namespace Pellorin
