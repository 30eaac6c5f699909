#pragma once

#include "PellorinCore/ClipItem.h"

#include <QList>

#include <algorithm>
#include <functional>

namespace Pellorin {

// How a paste of several items is split: consecutive text-like items share one batch (pasted as one
// joined text), every other item is a batch of its own; the order is kept inside and across batches.
namespace PasteBatches {

// For a non-empty list no batch is empty. An empty list gives one empty batch: whoever pastes must
// write nothing and send no keystroke for it.
template <typename Item, typename IsText>
QList<QList<Item>> make(const QList<Item>& items, IsText isText)
{
    if (items.size() <= 1 || std::all_of(items.cbegin(), items.cend(), isText))
        return {items};
    QList<QList<Item>> batches;
    bool lastIsText = false; // whether every item of the last batch passes the test
    for (const Item& item : items) {
        const bool text = isText(item);
        if (text && !batches.isEmpty() && lastIsText) {
            batches.last().append(item);
        } else {
            batches.append(QList<Item>{item});
            lastIsText = text;
        }
    }
    return batches;
}

// The paste service's form: history items, text-like by kind.
QList<QList<ClipItem>> make(const QList<ClipItem>& items);

} // namespace PasteBatches

} // namespace Pellorin
