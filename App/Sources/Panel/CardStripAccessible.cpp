/*
 * Presents the strip's list view to screen readers as a list with one element per card. Qt asks
 * stripFactory for an interface, and the factory answers for the strip's own view alone. A child
 * is found by row, turned into its item's identifier and made on first request by card(), which
 * keeps registry ids in m_cards, so an element follows its item when rows move. Once the strip is
 * gone, m_strip is null and the queries answer as for an empty list.
 */
#include "Panel/CardStripAccessible.h"

#include "Panel/CardAccessible.h"
#include "Panel/CardStrip.h"
#include "Panel/CardStripModel.h"

#include <QListView>

namespace Pellorin {

namespace {
QAccessibleInterface* stripFactory(const QString&, QObject* object)
{
    auto* view = qobject_cast<QListView*>(object);
    if (!view)
        return nullptr;
    // A null answer leaves the object to Qt's other factories, so unrelated list views keep their
    // usual element.
    auto* strip = qobject_cast<CardStrip*>(view->parentWidget());
    if (!strip || strip->view() != view)
        return nullptr;
    return new CardStripAccessible(*strip);
}
} // namespace

void CardStripAccessible::install()
{
    // The static initialiser runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(stripFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

CardStripAccessible::CardStripAccessible(CardStrip& strip)
    : QAccessibleWidget(strip.view(), QAccessible::List)
    , m_strip(&strip)
{
}

CardStripAccessible::~CardStripAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_cards))
        QAccessible::deleteAccessibleInterface(id);
}

int CardStripAccessible::childCount() const
{
    return m_strip ? m_strip->model().rowCount() : 0;
}

QAccessibleInterface* CardStripAccessible::card(const QUuid& itemID) const
{
    if (const auto found = m_cards.constFind(itemID); found != m_cards.cend()) {
        // The registry may have dropped the element since; its id then yields null, and a fresh
        // element replaces the entry below.
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found))
            return known;
    }
    // Elements of items long gone are let go, so a screen reader walking a long history does not keep
    // one for every card it ever passed.
    if (m_cards.size() > 2 * qsizetype(childCount()) + 64) {
        for (auto it = m_cards.begin(); it != m_cards.end();) {
            if (m_strip->model().row(it.key()) < 0) {
                QAccessible::deleteAccessibleInterface(it.value());
                it = m_cards.erase(it);
            } else {
                ++it;
            }
        }
    }
    auto* made = new CardAccessible(*m_strip, itemID);
    m_cards.insert(itemID, QAccessible::registerAccessibleInterface(made));
    return made;
}

QAccessibleInterface* CardStripAccessible::child(int index) const
{
    if (!m_strip)
        return nullptr;
    const ClipItem* item = m_strip->model().item(index);
    return item ? card(item->id) : nullptr;
}

int CardStripAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* cardChild = dynamic_cast<const CardAccessible*>(child);
    if (!cardChild || !m_strip)
        return -1;
    return m_strip->model().row(cardChild->itemID());
}

QAccessibleInterface* CardStripAccessible::childAt(int x, int y) const
{
    if (!m_strip)
        return nullptr;
    const QPoint local = m_strip->view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = m_strip->view()->indexAt(local);
    // indexAt goes by the item's cell; the second test also requires the point to lie on the card
    // itself.
    if (!index.isValid() || !m_strip->cardRect(index.row()).contains(local))
        return nullptr;
    return child(index.row());
}

QAccessibleInterface* CardStripAccessible::focusChild() const
{
    if (!m_strip || !m_strip->selection().cursor())
        return nullptr;
    const int row = m_strip->model().row(*m_strip->selection().cursor());
    return row >= 0 ? child(row) : nullptr;
}

} // namespace Pellorin
