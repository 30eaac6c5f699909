#pragma once

#include "Panel/ClipCardPainter.h"
#include "Panel/EmptyStripMessage.h"
#include "Panel/PanelAction.h"
#include "PellorinCore/ClipItem.h"
#include "PellorinCore/OrderedSelection.h"

#include <QSizeF>
#include <QUuid>
#include <QWidget>

#include <functional>

class QListView;
class QStackedLayout;
class QTimer;
class QVariantAnimation;

namespace Pellorin {

class CardResources;
class CardStripModel;

// The row of cards below the panel's top bar: one list view over the items, whose delegate paints the
// cards, so ten thousand loaded items cost no more than the visible ones. It shows what it is given (the
// items, the selection, the empty-list state) and hands clicks, double clicks, drags and context-menu
// requests to its handlers; it keeps no selection of its own.
class CardStrip : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(const ClipItem&, Qt::KeyboardModifiers)> click;
        std::function<void(const ClipItem&)> doubleClick;
        std::function<void(const ClipItem&)> beginDrag;
        std::function<void(const ClipItem&, const QPoint& globalPosition)> contextMenu;
        // A card near the end of the list came into view.
        std::function<void(const QUuid&)> cardWillShow;
        // A screen reader's action on a card.
        std::function<void(const PanelAction&, const ClipItem&)> act;
    };

    // Drag starts once the mouse moved this far from the press.
    static constexpr qreal dragDistance = 6;
    // Cards this close to the end ask for more items when they come into view.
    static constexpr int loadMoreMargin = 20;

    explicit CardStrip(CardResources& resources, QWidget* parent = nullptr);
    ~CardStrip() override;
    // Forgets the painted cards; the next paint makes them again.
    void releaseCaches();

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    void setItems(const QList<ClipItem>& items);
    // The selection the cards show; a move of its cursor scrolls that card into view.
    void setSelection(const OrderedSelection<QUuid>& selection);
    void setEmptyState(const EmptyStripMessage::State& state);
    // Back to the first card, at once (the panel was shown again).
    void scrollToFirst();
    // Scroll moves are instant instead of animated.
    // Asked each time the strip scrolls: while it answers true, scrolling jumps.
    void setReduceMotion(std::function<bool()> reduce) { m_reduceMotion = std::move(reduce); }
    // A thumbnail has arrived: the cards that show it are repainted, no others.
    void thumbnailArrived(const QString& hash);

    QSizeF cardSize() const;
    ClipCardPainter::State cardState(int row) const;
    const OrderedSelection<QUuid>& selection() const { return m_selection; }
    bool isShowingEmptyMessage() const;
    EmptyStripMessage* emptyMessage() const { return m_empty; }
    QListView* view() const;
    CardStripModel& model() const { return *m_model; }
    // The card's rectangle in the view's viewport coordinates.
    QRect cardRect(int row) const;
    // A screen reader's action on the card of this item; nothing once it is gone.
    void actOnCard(const QUuid& itemID, const PanelAction& action);

signals:
    // Repaints of single cards, for tests that check only the affected ones are redrawn.
    void cardsRepainted(const QList<int>& rows);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The ages on the cards are kept current only while they can be seen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class ListView;
    class Delegate;
    friend class ListView;
    friend class Delegate;

    void scrollToCard(int row);
    void updateContent();

    CardResources& m_resources;
    CardStripModel* m_model = nullptr;
    ListView* m_view = nullptr;
    Delegate* m_delegate = nullptr;
    EmptyStripMessage* m_empty = nullptr;
    QStackedLayout* m_stack = nullptr;
    QTimer* m_ageTimer = nullptr;
    QVariantAnimation* m_scrollAnimation = nullptr;
    OrderedSelection<QUuid> m_selection;
    Handlers m_handlers;
    std::function<bool()> m_reduceMotion;
};

} // namespace Pellorin
