#pragma once

#include "PellorinCore/ClipItem.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace Pellorin {

class PasteStack;

// One queued item of the stack panel: its position, kind symbol, title and a remove button; the head's
// row is tinted. Its context menu pastes it next or removes it.
class StackRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 42;
    static constexpr int numberSide = 20;
    static constexpr int kindSymbolWidth = 16;

    StackRow(PasteStack& stack, const ClipItem& item, int index, QWidget* parent = nullptr);

    const ClipItem& item() const { return m_item; }
    int index() const { return m_index; }
    bool isHead() const { return m_index == 0; }
    QString title() const;
    QToolButton* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    PasteStack& m_stack;
    ClipItem m_item;
    int m_index;
    QLabel* m_title = nullptr;
    QToolButton* m_remove = nullptr;
};

} // namespace Pellorin
