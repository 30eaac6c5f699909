#pragma once

#include "PellorinCore/CapturedClip.h"

#include <QList>
#include <QString>

namespace Pellorin::ClipNormalizer {

// A flavor with more bytes than this is dropped.
inline constexpr qint64 maxFlavorSize = 31'457'280; // 30 MiB
// A clip whose flavors total more than this keeps only its plain text, PNG, JPEG, file URL and URL flavors.
inline constexpr qint64 maxClipSize = 62'914'560; // 60 MiB

// The types a clip over maxClipSize keeps, the most wanted first: a reader that cannot take every flavor
// of a copy takes these first, in this order.
const QList<QString>& overSizeKeepers();

// Flavor types that are never stored: promised-file placeholders and the program's own marker.
const QList<QString>& droppedTypes();

// The clip without empty, placeholder and over-size flavors, with its first TIFF as PNG, reduced to plain
// text and file URLs when `plainTextOnly`. Source and capture time are kept. May come back without flavors.
CapturedClip normalize(const CapturedClip& clip, bool plainTextOnly);

} // namespace Pellorin::ClipNormalizer
