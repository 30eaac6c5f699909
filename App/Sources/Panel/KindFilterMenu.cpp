/*
 * Builds a tool button with a menu of checkable entries and keeps the button, the check mark and
 * m_kind in step. A click only emits kindChosen(); the owner decides and calls setKind(), which
 * stores the kind, moves the mark and redraws the icon. Until then markChosen() puts the mark back
 * to m_kind.
 */
#include "Panel/KindFilterMenu.h"

#include "Support/ClipKindStyle.h"
#include "Support/Symbols.h"

#include <QActionGroup>
#include <QMenu>

namespace Pellorin {

KindFilterMenu::KindFilterMenu(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    // Opening the filter by a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    setAccessibleName(tr("Filter by Type"));
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
    setIconSize(QSize(18, 18));
    auto* menu = new QMenu(this);
    // The entries carry a mark for the filter in force; the filter itself changes only through setKind().
    auto* group = new QActionGroup(menu);
    // Being exclusive, the group unchecks the old entry when another is checked, so setKind() and
    // markChosen() only ever check one.
    group->setExclusive(true);
    m_allTypes = menu->addAction(tr("All Types"), this, [this] {
        markChosen();
        emit kindChosen(std::nullopt);
    });
    m_allTypes->setCheckable(true);
    group->addAction(m_allTypes);
    menu->addSeparator();
    for (const ClipKind kind : ClipKinds::allCases) {
        QAction* entry = menu->addAction(ClipKindStyle::displayName(kind), this, [this, kind] {
            markChosen();
            emit kindChosen(kind);
        });
        entry->setIcon(Symbols::icon(ClipKindStyle::symbol(kind), 16, palette().color(QPalette::WindowText),
                                     devicePixelRatioF()));
        entry->setCheckable(true);
        group->addAction(entry);
        m_kindEntries.append({kind, entry});
    }
    setMenu(menu);
    m_kind = ClipKind::text; // differs, so the first setKind draws
    setKind(std::nullopt);
}

QString KindFilterMenu::symbolName() const
{
    return m_kind ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                  : QStringLiteral("line.3.horizontal.decrease.circle");
}

QAction* KindFilterMenu::entry(const std::optional<ClipKind>& kind) const
{
    if (!kind)
        return m_allTypes;
    // An empty kind was answered above, so the dereference is valid here. A kind without an entry
    // gives a null pointer, which both callers test for.
    for (const auto& [entryKind, action] : m_kindEntries) {
        if (entryKind == *kind)
            return action;
    }
    return nullptr;
}

void KindFilterMenu::markChosen()
{
    // A click checks the entry it chose at once; the mark must keep showing the filter in force until
    // the owner answers with setKind().
    if (QAction* current = entry(m_kind))
        current->setChecked(true);
}

void KindFilterMenu::setKind(const std::optional<ClipKind>& kind)
{
    if (kind == m_kind)
        return;
    // Stored before the icon is made, because symbolName() reads m_kind and would otherwise return
    // the symbol of the previous filter.
    m_kind = kind;
    // Checking an entry from code does not trigger it, so kindChosen() is not emitted and the
    // owner's answer cannot start another round.
    if (QAction* current = entry(kind))
        current->setChecked(true);
    setToolTip(kind ? ClipKindStyle::displayName(*kind) : tr("All Types"));
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(0.8f);
    setIcon(Symbols::icon(symbolName(), 18, colour, devicePixelRatioF()));
}

} // namespace Pellorin
