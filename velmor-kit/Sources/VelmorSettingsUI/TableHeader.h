#pragma once

#include <QWidget>

#include <optional>
#include <utility>

class QLabel;

namespace Velmor {

// The column titles above a table's rows. A column with a width keeps exactly that width; the columns
// without one share what is left.
class TableHeader : public QWidget {
    Q_OBJECT
public:
    using Column = std::pair<QString, std::optional<int>>;

    explicit TableHeader(const QList<Column>& columns, QWidget* parent = nullptr);

    // The title of each column, in the order given.
    QList<QLabel*> titles() const { return m_titles; }

private:
    QList<QLabel*> m_titles;
};

} // namespace Velmor
