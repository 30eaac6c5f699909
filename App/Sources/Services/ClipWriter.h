#pragma once

#include "PellorinCore/ClipItem.h"

#include <QList>

#include <functional>

namespace Pellorin {

// Puts stored items on the clipboard without a keystroke: what the paste stack needs of the paste service,
// which is the only writer of history items. GUI thread only.
class ClipWriter {
public:
    virtual ~ClipWriter() = default;

    // Calls `done` on the GUI thread with whether the clipboard was written. With onlyIfUpToDate, nothing
    // is written over a change the capture has not read yet. Use is recorded only for a single item.
    virtual void writeToPasteboard(const QList<ClipItem>& items, bool plainText, bool markUsed,
                                   bool onlyIfUpToDate, std::function<void(bool written)> done) = 0;
};

} // namespace Pellorin
