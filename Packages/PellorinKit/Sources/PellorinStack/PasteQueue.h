#pragma once

#include "PellorinCore/ClipItem.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace Pellorin {

// The paste stack's queue, head first, without two items of the same identity: an item copied again
// while queued moves to the back with its new value. Item needs a member `id` with equality.
template <typename Item>
class PasteQueue {
public:
    using Id = decltype(Item::id);

    PasteQueue() = default;

    const QList<Item>& items() const { return m_items; }
    std::optional<Item> next() const
    {
        return m_items.isEmpty() ? std::nullopt : std::optional<Item>(m_items.first());
    }
    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype count() const { return m_items.size(); }

    void append(const Item& item)
    {
        removeAllWith(item.id);
        m_items.append(item);
    }

    // Removes every item with the identity; true exactly when the head was one of them (the caller
    // then puts the new head on the pasteboard).
    bool remove(const Id& id)
    {
        const bool wasHead = !m_items.isEmpty() && m_items.first().id == id;
        removeAllWith(id);
        return wasHead;
    }

    // True when the queue changed: the item was queued and not already the head.
    bool moveToFront(const Id& id)
    {
        const auto found =
            std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.id == id; });
        if (found == m_items.end() || found == m_items.begin())
            return false;
        m_items.move(found - m_items.begin(), 0);
        return true;
    }

    // Drops the head and answers the new head (not the dropped one), absent when none is left.
    std::optional<Item> advance()
    {
        if (m_items.isEmpty())
            return std::nullopt;
        m_items.removeFirst();
        return next();
    }

    void removeAll() { m_items.clear(); }

private:
    void removeAllWith(const Id& id)
    {
        m_items.removeIf([&](const Item& item) { return item.id == id; });
    }

    QList<Item> m_items;
};

// The paste stack queues history items; instantiated once in the library.
extern template class PasteQueue<ClipItem>;

} // namespace Pellorin
