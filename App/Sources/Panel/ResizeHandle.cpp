#include "Panel/ResizeHandle.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace Pellorin {

ResizeHandle::ResizeHandle(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setFixedSize(areaWidth, areaHeight + topSpace);
    setToolTip(tr("Drag to resize · Double-click to reset"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

bool ResizeHandle::inArea(const QPointF& point) const
{
    return QRectF(0, topSpace, areaWidth, areaHeight).contains(point);
}

void ResizeHandle::setHovering(bool hovering)
{
    // Equal reports change nothing, so the cursor is set and taken back exactly once each.
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    if (hovering)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    update();
}

void ResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(static_cast<float>(capsuleOpacity()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QRectF capsule((areaWidth - 44) / 2.0, topSpace + (areaHeight - 5) / 2.0, 44, 5);
    painter.drawRoundedRect(capsule, 2.5, 2.5);
}

void ResizeHandle::enterEvent(QEnterEvent*)
{
    setHovering(true);
}

void ResizeHandle::leaveEvent(QEvent*)
{
    setHovering(false);
}

void ResizeHandle::hideEvent(QHideEvent* event)
{
    // Torn down under the pointer: the resize cursor must not stay behind.
    setHovering(false);
    m_isDragging = false;
    QWidget::hideEvent(event);
}

void ResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !inArea(event->position()))
        return;
    m_isDragging = true;
    m_hasResized = false;
    m_pressPosition = event->globalPosition();
    update();
    if (m_actions.beginResize)
        m_actions.beginResize(event->globalPosition().toPoint());
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_isDragging || !(event->buttons() & Qt::LeftButton))
        return;
    // Only a move up or down resizes; a hand that trembles sideways during a click changes nothing.
    if (!m_hasResized && std::abs(event->globalPosition().y() - m_pressPosition.y()) < 1)
        return;
    m_hasResized = true;
    if (m_actions.resizeToMouse)
        m_actions.resizeToMouse();
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_isDragging || event->button() != Qt::LeftButton)
        return;
    m_isDragging = false;
    update();
    if (m_hasResized && m_actions.panelHeight && m_actions.storeHeight)
        m_actions.storeHeight(m_actions.panelHeight());
    m_hasResized = false;
}

void ResizeHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !inArea(event->position()))
        return;
    // The second press of a double click starts no drag: its release must not store over the reset.
    m_isDragging = false;
    m_hasResized = false;
    update();
    if (m_actions.resetHeight)
        m_actions.resetHeight();
}

} // namespace Pellorin
