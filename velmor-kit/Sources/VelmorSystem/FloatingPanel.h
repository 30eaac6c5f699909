#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;

namespace Platform {
class Screens;
class WindowStates;
} // namespace Platform

namespace Velmor {

// Whether other programs may capture a window's pixels. X11 offers no such control: the value is kept
// for the callers that set it and has no effect.
enum class WindowSharingType { none, readOnly };

// Window levels of the floating surfaces, lowest first. Every level floats above ordinary windows.
namespace WindowLevel {
inline constexpr int floating = 3;
inline constexpr int statusBar = 25;
inline constexpr int popUpMenu = 101;
} // namespace WindowLevel

// A frameless, always-on-top surface that never becomes the active window, so the application in front
// stays in front (and receives the paste after the panel hides). A focusable panel takes the keyboard
// with an explicit grab while it is shown and hands key events to its focus widget; a panel that is not
// clickable lets every click fall through to the window below. Without a compositor translucent
// surfaces paint opaque.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    // `screens` tells whether a compositor runs (read once, here).
    FloatingPanel(Platform::Screens& screens, const QRect& frame, int level, bool focusable, bool clickable,
                  bool shadow, bool transient, bool movable, bool resizable, QWidget* parent = nullptr);
    ~FloatingPanel() override;

    // Whether the panel takes the keyboard while shown.
    bool canBecomeKey() const { return m_focusable; }
    // A floating panel never becomes the application's main window.
    bool canBecomeMain() const { return false; }
    bool isClickable() const { return m_clickable; }
    bool hasShadow() const { return m_shadow; }
    bool isTransient() const { return m_transient; }
    bool isMovable() const { return m_movable; }
    bool isResizable() const { return m_resizable; }
    int level() const { return m_level; }
    // True when a compositor runs, so translucency and fades show as such.
    bool isTranslucent() const { return m_translucent; }
    // Whether the panel holds the X keyboard grab right now.
    bool hasKeyboardGrab() const { return m_grabbed; }
    // Where the panel's top-left corner stands on the screen. After the window manager has framed it or
    // the user has dragged it, the server knows better than Qt's geometry, which can be left behind.
    QPoint screenPosition() const;

    WindowSharingType sharingType() const { return m_sharingType; }
    void setSharingType(WindowSharingType type) { m_sharingType = type; }

    void setVisible(bool visible) override;
    // Gives the keyboard back at once while the panel stays on screen (a hide animation is still to
    // run, but keys must already reach the application in front). Showing the panel again grabs anew.
    void releaseKeyboardGrab() { releaseGrab(); }
    // Takes the keyboard again for a panel that stayed on screen (shown again during its hide).
    void requestKeyboardGrab();

    // The panel's visible body: a rounded rectangle this far inside the window's edges. Without a
    // compositor the transparent parts around it cannot show what lies behind, so the window itself
    // takes the body's outline (the X Shape extension) and the desktop shows at its corners. With one,
    // the window stays rectangular and its transparent parts blend.
    void setBodyShape(const QMargins& inset, qreal cornerRadius);
    // The outline the window is cut to now; empty while it keeps its whole rectangle.
    QRegion shapeRegion() const;

signals:
    void keyboardGrabChanged(bool grabbed);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyShape();

    void tryGrab();
    void releaseGrab();
    Qt::Edges resizeEdges(const QPoint& position) const;

    const bool m_focusable;
    const bool m_clickable;
    const bool m_shadow;
    const bool m_transient;
    const bool m_movable;
    const bool m_resizable;
    const int m_level;
    // The screens' window states, kept: a toast may outlive the screens it was shown on.
    const std::shared_ptr<Platform::WindowStates> m_windowStates;
    bool m_translucent = false;
    bool m_grabbed = false;
    // Between a show and the next release: an expose after a release must not grab again.
    bool m_wantsGrab = false;
    bool m_forwardingKey = false;
    // The last place the server reported while the window stood on screen, beside where Qt had it then:
    // once Qt's idea moves (the program placed the window), the server's old answer is out of date.
    struct KnownPlace {
        QPoint onScreen;
        QPoint qtPosition;
    };
    mutable std::optional<KnownPlace> m_knownPlace;
    // Where the program last put the panel. A panel the user cannot move stands only there.
    std::optional<QPoint> m_placedAt;
    WindowSharingType m_sharingType = WindowSharingType::readOnly;
    std::optional<QMargins> m_bodyInset;
    qreal m_bodyRadius = 0;
    QTimer* m_grabRetry = nullptr;
    int m_grabAttempts = 0;
};

} // namespace Velmor
