/*
 * Fills the sidebar with a colour worked out at each paint from the palette and the window's
 * active state. Nothing is cached, so changeEvent only has to ask for a repaint.
 */
#include "VelmorSettingsUI/SidebarMaterial.h"

#include "VelmorSettingsUI/SettingsStyle.h"

#include <QEvent>
#include <QPainter>

namespace Velmor {

SidebarMaterial::SidebarMaterial(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SidebarMaterial"));
}

QColor SidebarMaterial::color() const
{
    QPalette shown = palette();
    // sidebarBackground reads the current group, so it is switched on this copy.
    shown.setCurrentColorGroup(isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    return SettingsStyle::sidebarBackground(shown);
}

void SidebarMaterial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color());
}

void SidebarMaterial::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange)
        update();
}

} // namespace Velmor
