#pragma once

#include "PellorinCapture/KeptFormats.h"
#include "PellorinCore/CapturedClip.h"

#include <optional>

namespace Platform {
class Pasteboard;
}

namespace Pellorin::PasteboardReader {

// Turns the pasteboard's current contents into one clip: the file URLs of every item that has one (with the
// image of a single image file), else the first item's flavors less dynamic and redundant types. Gives
// nothing for an empty pasteboard, for contents marked as the program's own or as concealed, transient or
// generated, and when the change count is no longer `expectedChangeCount` at the end. Keeps no state; runs
// on any thread.
std::optional<CapturedClip> read(Platform::Pasteboard& pasteboard,
                                 const std::optional<QString>& sourceAppBundleID,
                                 const std::optional<QString>& sourceAppName, qint64 expectedChangeCount);

inline constexpr qsizetype maxOtherTypes = KeptFormats::maxOtherTypes;

// The types of an item that a read fetches data for, in the order it fetches them: KeptFormats::choose()
// (with a file URL, an image file's image is decided once the URL is known), those a copy too large for
// one read keeps first (plain text first), the rest in the item's order. Lets a pasteboard take exactly
// these early, in that order.
QStringList typesToRead(const QStringList& types);

} // namespace Pellorin::PasteboardReader
