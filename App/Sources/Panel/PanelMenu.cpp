/*
 * Marks menu actions as destructive through a dynamic property and, when an entry is about to be
 * drawn, swaps the text colours in its style option, so the mark lives on the action and the menu
 * keeps no list.
 */
#include "Panel/PanelMenu.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace Pellorin {

namespace {
const char* const destructiveProperty = "destructive";
} // namespace

PanelMenu::PanelMenu(QWidget* parent)
    : QMenu(parent)
{
}

PanelMenu::PanelMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
}

QColor PanelMenu::destructiveColor()
{
    return QColor(0xd7, 0x26, 0x2e);
}

void PanelMenu::setDestructive(QAction* action, bool destructive)
{
    action->setProperty(destructiveProperty, destructive);
}

bool PanelMenu::isDestructive(const QAction* action)
{
    // An action never marked counts as ordinary: its invalid QVariant converts to false.
    return action && action->property(destructiveProperty).toBool();
}

void PanelMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // A null action stops at the first test, before isEnabled(); a disabled entry keeps the
    // colours set above.
    if (!isDestructive(action) || !action->isEnabled())
        return;
    // Highlighted, the entry keeps the style's highlighted text colour, which the highlight was made for.
    const QColor colour = destructiveColor();
    option->palette.setColor(QPalette::Active, QPalette::Text, colour);
    option->palette.setColor(QPalette::Inactive, QPalette::Text, colour);
    option->palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    option->palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    option->palette.setColor(QPalette::ButtonText, colour);
}

} // namespace Pellorin
