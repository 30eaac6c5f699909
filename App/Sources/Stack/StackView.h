#pragma once

#include "PellorinCore/ClipItem.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Pellorin {

class PasteStack;
class StackRow;

// The stack panel's content: a header with the count and the clear and close buttons, one row per
// queued item (or a line telling how to fill the stack), and a footer that either says what Ctrl+V does
// or asks for the input-monitoring access. Rebuilt whenever the queue or the listening state changes.
class StackView : public QWidget {
    Q_OBJECT
public:
    static constexpr int outerPadding = 4;
    static constexpr int innerPadding = 14;
    static constexpr int spacing = 10;
    static constexpr int cornerRadius = 22;

    explicit StackView(PasteStack& stack, QWidget* parent = nullptr);

    // An image shows its kind and size (its own title is not used); anything else its display title, else
    // the kind's name.
    static QString rowTitle(const ClipItem& item);
    static QString kindDisplayName(ClipKind kind);

    // What the view shows now, for tests and accessibility.
    QList<StackRow*> rows() const;
    QLabel* countBadge() const { return m_count; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* emptyText() const { return m_empty; }
    QLabel* footerText() const { return m_footerText; }
    QPushButton* footerButton() const { return m_footerButton; }
    QScrollArea* list() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void rebuildFooter();
    QWidget* makeHeader();

    PasteStack& m_stack;
    QLabel* m_count = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_close = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_rowsHolder = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_footer = nullptr;
    QLabel* m_footerText = nullptr;
    QPushButton* m_footerButton = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace Pellorin
