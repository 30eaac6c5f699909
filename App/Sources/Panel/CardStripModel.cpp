#include "Panel/CardStripModel.h"

#include "Panel/CardTexts.h"

#include <QSet>

namespace Pellorin {

void CardStripModel::setItems(const QList<ClipItem>& items)
{
    // Past this many row operations a list is told anew: a new search result is a new list.
    constexpr int maxOperations = 64;
    int operations = 0;
    const auto tooMany = [&] { return ++operations > maxOperations; };

    QSet<QUuid> wanted;
    wanted.reserve(items.size());
    for (const ClipItem& item : items)
        wanted.insert(item.id);

    bool reset = false;
    // Rows whose item is gone, in runs, from the end so that the rows before keep their numbers.
    for (qsizetype end = m_items.size() - 1; end >= 0 && !reset; --end) {
        if (wanted.contains(m_items[end].id))
            continue;
        qsizetype start = end;
        while (start > 0 && !wanted.contains(m_items[start - 1].id))
            --start;
        if (tooMany()) {
            reset = true;
            break;
        }
        beginRemoveRows({}, int(start), int(end));
        m_items.remove(start, end - start + 1);
        endRemoveRows();
        end = start;
    }

    QSet<QUuid> present;
    if (!reset) {
        present.reserve(m_items.size());
        for (const ClipItem& item : std::as_const(m_items))
            present.insert(item.id);
    }
    // New items come in as runs; items that moved (a use puts one first) move as rows.
    for (qsizetype i = 0; i < items.size() && !reset; ++i) {
        if (i < m_items.size() && m_items[i].id == items[i].id)
            continue;
        if (tooMany()) {
            reset = true;
            break;
        }
        if (!present.contains(items[i].id)) {
            qsizetype run = 1;
            while (i + run < items.size() && !present.contains(items[i + run].id))
                ++run;
            beginInsertRows({}, int(i), int(i + run - 1));
            m_items.insert(i, run, ClipItem());
            for (qsizetype k = 0; k < run; ++k) {
                m_items[i + k] = items[i + k];
                present.insert(items[i + k].id);
            }
            endInsertRows();
            i += run - 1;
            continue;
        }
        qsizetype from = i + 1;
        while (from < m_items.size() && m_items[from].id != items[i].id)
            ++from;
        if (from >= m_items.size()) {
            reset = true;
            break;
        }
        beginMoveRows({}, int(from), int(from), {}, int(i));
        m_items.move(from, i);
        endMoveRows();
    }

    if (reset || m_items.size() != items.size()) {
        beginResetModel();
        m_items = items;
        endResetModel();
        reindex();
        return;
    }
    // Rows that stayed may carry new content (a rename, a use); only those are told.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!(m_items[i] == items[i])) {
            m_items[i] = items[i];
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    // Shortcut numbers follow the position: the first rows may now show other numbers.
    if (operations > 0 && !items.isEmpty())
        emit dataChanged(index(0), index(int(std::min<qsizetype>(items.size(), 9) - 1)));
    reindex();
}

void CardStripModel::reindex()
{
    m_rows.clear();
    m_rows.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_rows.insert(m_items[i].id, int(i));
}

const ClipItem* CardStripModel::item(int row) const
{
    return row >= 0 && row < m_items.size() ? &m_items[row] : nullptr;
}

int CardStripModel::row(const QUuid& id) const
{
    return m_rows.value(id, -1);
}

QList<int> CardStripModel::rowsShowing(const QString& thumbnailHash) const
{
    QList<int> rows;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].thumbnailHash == thumbnailHash)
            rows.append(int(i));
    }
    return rows;
}

int CardStripModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CardStripModel::data(const QModelIndex& index, int role) const
{
    const ClipItem* clip = item(index.row());
    if (!clip)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return CardTexts::headline(*clip);
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return role == Qt::AccessibleTextRole ? CardTexts::accessibilityLabel(*clip) : QVariant();
    case IdRole:
        return clip->id;
    case ShortcutNumberRole:
        return index.row() < 9 ? QVariant(index.row() + 1) : QVariant();
    default:
        return {};
    }
}

} // namespace Pellorin
