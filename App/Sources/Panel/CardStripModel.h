#pragma once

#include "PellorinCore/ClipItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>

namespace Pellorin {

// The strip's rows: one per item, keyed by the item's identifier. A new list is applied as the removal
// and insertion of the rows that differ from the old one, so that rows which stay keep their place and
// nothing but the changed cards is repainted.
class CardStripModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ItemRole = Qt::UserRole + 1, IdRole, ShortcutNumberRole };

    using QAbstractListModel::QAbstractListModel;

    void setItems(const QList<ClipItem>& items);
    const QList<ClipItem>& items() const { return m_items; }
    const ClipItem* item(int row) const;
    // The row of an item, or -1.
    int row(const QUuid& id) const;
    // The rows whose card shows the thumbnail of that payload hash.
    QList<int> rowsShowing(const QString& thumbnailHash) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void reindex();

    QList<ClipItem> m_items;
    QHash<QUuid, int> m_rows;
};

} // namespace Pellorin
