#include "VelmorSystem/FloatingPanel.h"

#include "Platform/Screens/Screens.h"
#include "Platform/Screens/WindowStates.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

namespace Velmor {

namespace {
// Another client (a global shortcut's key still held, a menu) may hold the keyboard for a moment.
constexpr std::chrono::milliseconds grabRetryInterval{20};
constexpr int grabAttemptLimit = 50;
constexpr int resizeBorder = 6;

bool isKeyboardEvent(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride ||
           type == QEvent::InputMethod;
}
} // namespace

FloatingPanel::FloatingPanel(Platform::Screens& screens, const QRect& frame, int level, bool focusable,
                             bool clickable, bool shadow, bool transient, bool movable, bool resizable,
                             QWidget* parent)
    : QWidget(parent)
    , m_focusable(focusable)
    , m_clickable(clickable)
    , m_shadow(shadow)
    , m_transient(transient)
    , m_movable(movable)
    , m_resizable(resizable)
    , m_level(level)
    , m_windowStates(screens.windowStates())
{
    // Never the active window: keys come through the grab, not through the window manager's focus.
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    // A window manager frames its clients, and the frame would still catch the clicks the panel's own
    // empty input shape lets through: a panel that takes no clicks is left unmanaged.
    if (!clickable)
        flags |= Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint;
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_translucent = screens.compositorActive();
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    else
        setAutoFillBackground(true);
    setGeometry(frame);
    if (m_resizable)
        setMouseTracking(true);

    m_grabRetry = new QTimer(this);
    m_grabRetry->setInterval(grabRetryInterval);
    connect(m_grabRetry, &QTimer::timeout, this, &FloatingPanel::tryGrab);
}

FloatingPanel::~FloatingPanel()
{
    releaseGrab();
}

QPoint FloatingPanel::screenPosition() const
{
    if (testAttribute(Qt::WA_WState_Created)) {
        if (const auto position = m_windowStates->rootPosition(windowHandle())) {
            m_knownPlace = KnownPlace{*position, pos()};
            return *position;
        }
    }
    // Hidden, or still being taken over by the window manager: the last place it stood, unless the
    // program has placed it since.
    if (m_knownPlace && m_knownPlace->qtPosition == pos())
        return m_knownPlace->onScreen;
    return pos();
}

void FloatingPanel::setVisible(bool visible)
{
    // The grab goes before the window does: a paste that follows the hide must reach the application in
    // front, not us.
    if (!visible)
        releaseGrab();
    if (visible && !isVisible()) {
        winId();
        m_windowStates->skipTaskbar(windowHandle());
        // A floating panel belongs to no workspace: switching desktops must not hide it.
        m_windowStates->showOnEveryWorkspace(windowHandle());
    }
    QWidget::setVisible(visible);
    if (visible && m_focusable && windowHandle())
        windowHandle()->installEventFilter(this);
}

void FloatingPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_focusable)
        requestKeyboardGrab();
}

void FloatingPanel::requestKeyboardGrab()
{
    if (!m_focusable)
        return;
    m_wantsGrab = true;
    m_grabAttempts = 0;
    tryGrab();
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && isVisible() && m_focusable &&
        !m_grabbed)
        tryGrab();
    return QWidget::eventFilter(watched, event);
}

void FloatingPanel::tryGrab()
{
    if (!m_focusable || !m_wantsGrab || !isVisible() || m_grabbed)
        return m_grabRetry->stop();
    QWindow* window = windowHandle();
    if (window && window->isExposed()) {
        grabKeyboard();
        // QWidget::grabKeyboard() routes Qt's key events to us but cannot tell whether the server agreed.
        if (window->setKeyboardGrabEnabled(true)) {
            m_grabbed = true;
            m_grabRetry->stop();
            emit keyboardGrabChanged(true);
            return;
        }
    }
    if (++m_grabAttempts >= grabAttemptLimit) {
        m_grabRetry->stop();
        return;
    }
    if (!m_grabRetry->isActive())
        m_grabRetry->start();
}

void FloatingPanel::releaseGrab()
{
    m_wantsGrab = false;
    m_grabRetry->stop();
    if (QWidget::keyboardGrabber() == this)
        releaseKeyboard();
    if (m_grabbed) {
        if (QWindow* window = windowHandle())
            window->setKeyboardGrabEnabled(false);
        m_grabbed = false;
        emit keyboardGrabChanged(false);
    }
}

bool FloatingPanel::event(QEvent* event)
{
    // With the grab Qt delivers every key to the panel itself; the widget the user works in is its focus
    // widget (the search field, a list).
    // A key the focus widget leaves unaccepted travels back up its parents to us: it is not sent down
    // again, which would recurse until the stack runs out.
    if (isKeyboardEvent(event->type()) && QWidget::keyboardGrabber() == this && !m_forwardingKey) {
        // A menu the panel opened holds the keys while it is open, so Escape closes the menu alone.
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* target = popup ? (popup->focusWidget() ? popup->focusWidget() : popup) : focusWidget();
        if (target && target != this && (popup || isAncestorOf(target))) {
            m_forwardingKey = true;
            const bool handled = QCoreApplication::sendEvent(target, event);
            m_forwardingKey = false;
            return handled;
        }
    }
    return QWidget::event(event);
}

Qt::Edges FloatingPanel::resizeEdges(const QPoint& position) const
{
    Qt::Edges edges;
    if (position.x() < resizeBorder)
        edges |= Qt::LeftEdge;
    if (position.x() >= width() - resizeBorder)
        edges |= Qt::RightEdge;
    if (position.y() < resizeBorder)
        edges |= Qt::TopEdge;
    if (position.y() >= height() - resizeBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

void FloatingPanel::mousePressEvent(QMouseEvent* event)
{
    QWindow* window = windowHandle();
    if (event->button() == Qt::LeftButton && window) {
        if (m_resizable) {
            const Qt::Edges edges = resizeEdges(event->position().toPoint());
            if (edges && window->startSystemResize(edges))
                return event->accept();
        }
        if (m_movable && window->startSystemMove())
            return event->accept();
    }
    QWidget::mousePressEvent(event);
}

void FloatingPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!event->spontaneous()) {
        m_placedAt = pos();
        return;
    }
    // The window system's word on where the panel stands. While the window manager takes a window over
    // it reparents it into a frame it has yet to place, and Qt may note that frame's corner as the
    // window's place; the window is put where the program wants it and Qt is told so again, or the
    // next move or resize made from Qt's idea would throw the panel into the corner.
    if (!m_movable && m_placedAt && pos() != *m_placedAt)
        move(*m_placedAt);
}

void FloatingPanel::setBodyShape(const QMargins& inset, qreal cornerRadius)
{
    m_bodyInset = inset;
    m_bodyRadius = cornerRadius;
    applyShape();
}

QRegion FloatingPanel::shapeRegion() const
{
    return mask();
}

void FloatingPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyShape();
}

void FloatingPanel::applyShape()
{
    // A compositor blends the transparent corners by itself; a shape would only cost their soft edge.
    if (m_translucent || !m_bodyInset)
        return;
    const QRect body = rect().marginsRemoved(*m_bodyInset);
    if (body.isEmpty()) {
        clearMask();
        return;
    }
    QPainterPath outline;
    outline.addRoundedRect(QRectF(body), m_bodyRadius, m_bodyRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_resizable) {
        const Qt::Edges edges = resizeEdges(event->position().toPoint());
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

} // namespace Velmor
