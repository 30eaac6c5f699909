#include "Panel/CardAccessible.h"

#include "Panel/CardStrip.h"
#include "Panel/CardStripModel.h"
#include "Panel/PanelAction.h"

#include <QCoreApplication>
#include <QListView>
#include <QWidget>

#include <array>

namespace Pellorin {

namespace {

// A card's actions as a screen reader names them, in the order it lists them. The first is the one it
// runs on "activate": it selects, as a click does, so a card can be chosen and then acted on without
// pasting it.
struct CardAction {
    const char* name;
    PanelAction::Kind kind;
};
constexpr std::array cardActions{
    CardAction{QT_TRANSLATE_NOOP("CardAccessible", "Select"), PanelAction::Kind::select},
    CardAction{QT_TRANSLATE_NOOP("CardAccessible", "Paste"), PanelAction::Kind::paste},
    CardAction{QT_TRANSLATE_NOOP("CardAccessible", "Preview"), PanelAction::Kind::togglePreview},
};

const CardAction* cardAction(const QString& name)
{
    for (const CardAction& action : cardActions) {
        if (name == QLatin1String(action.name))
            return &action;
    }
    return nullptr;
}

} // namespace

CardAccessible::CardAccessible(CardStrip& strip, const QUuid& itemID)
    : m_strip(&strip)
    , m_itemID(itemID)
{
}

int CardAccessible::row() const
{
    return m_strip ? m_strip->model().row(m_itemID) : -1;
}

bool CardAccessible::isValid() const
{
    return row() >= 0;
}

QWindow* CardAccessible::window() const
{
    return m_strip && m_strip->window() ? m_strip->window()->windowHandle() : nullptr;
}

QAccessibleInterface* CardAccessible::parent() const
{
    return m_strip ? QAccessible::queryAccessibleInterface(m_strip->view()) : nullptr;
}

QString CardAccessible::text(QAccessible::Text type) const
{
    const int at = row();
    if (at < 0 || type != QAccessible::Name)
        return {};
    return m_strip->model().data(m_strip->model().index(at), Qt::AccessibleTextRole).toString();
}

QRect CardAccessible::rect() const
{
    const int at = row();
    if (at < 0)
        return {};
    const QRect card = m_strip->cardRect(at);
    if (!card.isValid())
        return {};
    QWidget* viewport = m_strip->view()->viewport();
    return QRect(viewport->mapToGlobal(card.topLeft()), card.size());
}

QAccessible::State CardAccessible::state() const
{
    QAccessible::State state;
    state.selectable = true;
    const int at = row();
    if (at < 0) {
        state.invalid = true;
        return state;
    }
    state.selected = m_strip->selection().contains(m_itemID);
    state.multiSelectable = true;
    const QRect card = m_strip->cardRect(at);
    state.offscreen = !card.isValid() || !card.intersects(m_strip->view()->viewport()->rect());
    return state;
}

void* CardAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList CardAccessible::actionNames() const
{
    QStringList names;
    for (const CardAction& action : cardActions)
        names.append(QLatin1String(action.name));
    return names;
}

QString CardAccessible::localizedActionName(const QString& name) const
{
    if (const CardAction* action = cardAction(name))
        return QCoreApplication::translate("CardAccessible", action->name);
    return QAccessibleActionInterface::localizedActionName(name);
}

void CardAccessible::doAction(const QString& name)
{
    if (!isValid())
        return;
    // "Press" is what most tools send for the default action.
    const CardAction* action =
        name == QAccessibleActionInterface::pressAction() ? &cardActions.front() : cardAction(name);
    if (action)
        m_strip->actOnCard(m_itemID, PanelAction(action->kind));
}

QStringList CardAccessible::keyBindingsForAction(const QString&) const
{
    // The panel's keys act on the selection, not on a card of the screen reader's choosing.
    return {};
}

} // namespace Pellorin
