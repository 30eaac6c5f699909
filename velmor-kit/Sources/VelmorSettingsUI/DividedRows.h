#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace Velmor {

// The rows of a card, touching, with a thin inset line between each shown row and the one above it. A
// row that is hidden counts as absent: the next shown row takes its place and, when first, loses its line.
class DividedRows : public QWidget {
    Q_OBJECT
public:
    explicit DividedRows(QWidget* parent = nullptr);
    ~DividedRows() override;

    void addRow(QWidget* row);
    QList<QWidget*> rows() const { return m_rows; }
    // How many dividers are shown now.
    int visibleDividerCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateDividers();

    QVBoxLayout* m_layout = nullptr;
    QList<QWidget*> m_rows;
    QList<QWidget*> m_dividers; // m_dividers[i] sits above m_rows[i]
};

} // namespace Velmor
