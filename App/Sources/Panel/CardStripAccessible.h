#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QUuid>

namespace Pellorin {

class CardStrip;

// The strip's list of cards for screen readers: one child per card (CardAccessible), in strip order.
// Qt's own element for a list view knows nothing of the cards' actions.
class CardStripAccessible : public QAccessibleWidget {
public:
    // Makes the strip's list view known to Qt's accessibility under this element; installed once.
    static void install();

    explicit CardStripAccessible(CardStrip& strip);
    ~CardStripAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QAccessibleInterface* card(const QUuid& itemID) const;

    QPointer<CardStrip> m_strip;
    // Qt's registry owns the cards' elements once registered; they go with the strip's.
    mutable QHash<QUuid, QAccessible::Id> m_cards;
};

} // namespace Pellorin
