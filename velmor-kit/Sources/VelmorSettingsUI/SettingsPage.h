#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace Velmor {

// A scrolling page of blocks (cards and the like), top to bottom, in a column at most 760 wide that is
// centred on wide windows and fills narrow ones.
class SettingsPage : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);

    // Appends a block below the others; the page takes ownership.
    void addBlock(QWidget* block);
    QWidget* column() const { return m_column; }

protected:
    bool event(QEvent* event) override;

private:
    void applyBackground();

    QWidget* m_column = nullptr;
    QVBoxLayout* m_blocks = nullptr;
};

} // namespace Velmor
