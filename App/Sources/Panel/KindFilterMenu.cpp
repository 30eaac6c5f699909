#include "Panel/KindFilterMenu.h"

#include "Support/ClipKindStyle.h"
#include "Support/Symbols.h"

#include <QMenu>

namespace Pellorin {

KindFilterMenu::KindFilterMenu(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    setAccessibleName(tr("Filter by Type"));
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
    setIconSize(QSize(18, 18));
    auto* menu = new QMenu(this);
    menu->addAction(tr("All Types"), this, [this] { emit kindChosen(std::nullopt); });
    menu->addSeparator();
    for (const ClipKind kind : ClipKinds::allCases) {
        QAction* entry =
            menu->addAction(ClipKindStyle::displayName(kind), this, [this, kind] { emit kindChosen(kind); });
        entry->setIcon(Symbols::icon(ClipKindStyle::symbol(kind), 16, palette().color(QPalette::WindowText),
                                     devicePixelRatioF()));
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

void KindFilterMenu::setKind(const std::optional<ClipKind>& kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    setToolTip(kind ? ClipKindStyle::displayName(*kind) : tr("All Types"));
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(0.8f);
    setIcon(Symbols::icon(symbolName(), 18, colour, devicePixelRatioF()));
}

} // namespace Pellorin
