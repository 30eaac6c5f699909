/*
 * Supplies the ClipItem text test to the header's template, which does the splitting.
 */
#include "PellorinCore/PasteBatches.h"

namespace Pellorin {

QList<QList<ClipItem>> PasteBatches::make(const QList<ClipItem>& items)
{
    return make(items, [](const ClipItem& item) { return item.isTextLike(); });
}

} // namespace Pellorin
