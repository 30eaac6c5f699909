#pragma once

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace Pellorin {

// The history panel's multi-selection: the selected identifiers in the order they were selected, a
// cursor (the focused identifier), and the anchor and last range of a Shift-extension, so that a
// further extension replaces the previous range instead of adding to it. A plain value; the list of
// shown identifiers is passed to the operations that need it. Id needs equality and qHash.
template <typename Id>
class OrderedSelection {
public:
    OrderedSelection() = default;

    const QList<Id>& ids() const { return m_ids; }
    const std::optional<Id>& cursor() const { return m_cursor; }

    bool isEmpty() const { return m_ids.isEmpty(); }
    bool isMultiple() const { return m_ids.size() > 1; }
    bool contains(const Id& id) const { return m_ids.contains(id); }
    // The 1-based position of the first occurrence, or absent when not selected.
    std::optional<qsizetype> order(const Id& id) const;

    // Selects only id (nothing when absent); cursor and anchor move to it.
    void select(const std::optional<Id>& id);
    // Moves the cursor to id when it is selected; otherwise nothing changes.
    void focus(const Id& id);
    // Command-click: adds id, or removes it unless it is the last one selected.
    void toggle(const Id& id);
    // Shift-click / Shift-arrow: selects the stretch of order from the anchor (else the cursor) to
    // target, replacing the stretch the previous extension added. Linear in the lengths involved.
    void extend(const Id& target, const QList<Id>& order);
    // Takes the list as it is; cursor on its last identifier, anchor on its first.
    void selectAll(const QList<Id>& list);
    // Keeps only the cursor.
    void collapse() { select(m_cursor); }
    // Narrows the selection to what is still shown; an emptied selection falls back to the first shown.
    void retain(const QList<Id>& list);

    bool operator==(const OrderedSelection&) const = default;

private:
    static std::optional<qsizetype> firstIndex(const QList<Id>& list, const Id& id);

    QList<Id> m_ids;
    std::optional<Id> m_cursor;
    std::optional<Id> m_anchor;
    QList<Id> m_lastRange; // identifiers the last extension appended to m_ids, all still in m_ids
};

template <typename Id>
std::optional<qsizetype> OrderedSelection<Id>::firstIndex(const QList<Id>& list, const Id& id)
{
    const qsizetype index = list.indexOf(id);
    return index < 0 ? std::nullopt : std::optional<qsizetype>(index);
}

template <typename Id>
std::optional<qsizetype> OrderedSelection<Id>::order(const Id& id) const
{
    const std::optional<qsizetype> index = firstIndex(m_ids, id);
    return index ? std::optional<qsizetype>(*index + 1) : std::nullopt;
}

template <typename Id>
void OrderedSelection<Id>::select(const std::optional<Id>& id)
{
    // Copied first: id may refer to m_cursor.
    const std::optional<Id> chosen = id;
    m_ids.clear();
    if (chosen)
        m_ids.append(*chosen);
    m_cursor = chosen;
    m_anchor = chosen;
    m_lastRange.clear();
}

template <typename Id>
void OrderedSelection<Id>::focus(const Id& id)
{
    if (m_ids.contains(id))
        m_cursor = id;
}

template <typename Id>
void OrderedSelection<Id>::toggle(const Id& id)
{
    m_lastRange.clear();
    if (!m_ids.contains(id)) {
        m_ids.append(id);
        m_cursor = id;
        m_anchor = id;
        return;
    }
    // The last selected identifier cannot be toggled off (also when a select-all listed it twice).
    if (m_ids.count(id) == m_ids.size())
        return;
    m_ids.removeAll(id);
    m_cursor = m_ids.last();
    m_anchor = m_ids.last();
}

template <typename Id>
void OrderedSelection<Id>::extend(const Id& target, const QList<Id>& order)
{
    const std::optional<Id> start = m_anchor ? m_anchor : m_cursor;
    if (!start) {
        select(target);
        return;
    }
    const std::optional<qsizetype> from = firstIndex(order, *start);
    const std::optional<qsizetype> to = firstIndex(order, target);
    if (!from || !to) {
        select(target);
        return;
    }

    if (!m_lastRange.isEmpty()) {
        const QSet<Id> previous(m_lastRange.cbegin(), m_lastRange.cend());
        m_ids.removeIf([&](const Id& id) { return previous.contains(id); });
        m_lastRange.clear();
    }

    QSet<Id> selected(m_ids.cbegin(), m_ids.cend());
    const qsizetype step = *from <= *to ? 1 : -1;
    for (qsizetype i = *from;; i += step) {
        const Id& id = order[i];
        if (!selected.contains(id)) {
            selected.insert(id);
            m_ids.append(id);
            m_lastRange.append(id);
        }
        if (i == *to)
            break;
    }
    m_cursor = target;
}

template <typename Id>
void OrderedSelection<Id>::selectAll(const QList<Id>& list)
{
    m_ids = list;
    m_cursor = list.isEmpty() ? std::nullopt : std::optional<Id>(list.last());
    m_anchor = list.isEmpty() ? std::nullopt : std::optional<Id>(list.first());
    m_lastRange.clear();
}

template <typename Id>
void OrderedSelection<Id>::retain(const QList<Id>& list)
{
    const QSet<Id> shown(list.cbegin(), list.cend());
    const auto gone = [&](const Id& id) { return !shown.contains(id); };
    m_ids.removeIf(gone);
    if (m_cursor && gone(*m_cursor))
        m_cursor = m_ids.isEmpty() ? std::nullopt : std::optional<Id>(m_ids.last());
    if (m_anchor && gone(*m_anchor))
        m_anchor = m_cursor;
    m_lastRange.removeIf(gone);
    if (m_ids.isEmpty())
        select(list.isEmpty() ? std::nullopt : std::optional<Id>(list.first()));
}

// The panel selects item identifiers; instantiated once in the library.
extern template class OrderedSelection<QUuid>;

} // namespace Pellorin
