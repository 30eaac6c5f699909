#pragma once

#include <QWidget>

#include <functional>

namespace Pellorin {

// The grip on the panel's top edge: dragging it resizes the panel to the mouse, releasing it stores
// the height the panel ended on, a double click restores the default height. A press alone changes
// nothing: the grip must stay under the pointer for the second click of a double click. The whole 160 × 14
// area reacts, not only the capsule, and shows the up-down resize cursor while the pointer is over it.
class ResizeHandle : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // A press on the grip, at this desktop position: the point of the panel under the pointer is the
        // one that follows it.
        std::function<void(const QPoint& globalPosition)> beginResize;
        std::function<void()> resizeToMouse;
        std::function<void()> resetHeight;
        // The panel window's height now, stored as the user's panel height when a drag ends.
        std::function<int()> panelHeight;
        std::function<void(int height)> storeHeight;
    };

    static constexpr int areaWidth = 160;
    static constexpr int areaHeight = 14;
    static constexpr int topSpace = 2;

    explicit ResizeHandle(Actions actions, QWidget* parent = nullptr);

    bool isHovering() const { return m_isHovering; }
    bool isDragging() const { return m_isDragging; }
    // The capsule's opacity: stronger while hovered or dragged.
    qreal capsuleOpacity() const { return m_isHovering || m_isDragging ? 0.35 : 0.18; }

    QSize sizeHint() const override { return {areaWidth, areaHeight + topSpace}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);
    bool inArea(const QPointF& point) const;

    Actions m_actions;
    bool m_isHovering = false;
    bool m_isDragging = false;
    // The pointer moved with the button down since the press: the release stores the height.
    bool m_hasResized = false;
    QPointF m_pressPosition;
};

} // namespace Pellorin
