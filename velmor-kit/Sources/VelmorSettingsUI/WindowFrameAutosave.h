#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QTimer;
class QWidget;

namespace Velmor {

// Keeps a window's place and size in the user defaults under a name, and gives it back when a window of
// that name is made again. What is kept is the client geometry (the window's own area, without the
// window manager's frame): restoring a frame position as a client position would move the window down
// and right by the frame's size on every reopen.
class WindowFrameAutosave : public QObject {
    Q_OBJECT
public:
    // Watches the window's moves and resizes; saved a moment after the last one and when it hides.
    WindowFrameAutosave(QWidget* window, const QString& name);
    ~WindowFrameAutosave() override;

    QString name() const { return m_name; }
    void saveNow();

    // The user-defaults key under which a name's frame is kept.
    static QString key(const QString& name);
    // The frame saved under the name, when one is saved and reads as a rectangle of positive size.
    static std::optional<QRect> savedFrame(const QString& name);
    static void saveFrame(const QString& name, const QRect& frame);
    // Text form: "x y width height".
    static QString encode(const QRect& frame);
    static std::optional<QRect> decode(const QString& text);
    // Where a window with this saved frame opens: the saved frame grown to the minimum size, when it
    // lies on one of the available screen areas given; otherwise `size` centred on `fallbackArea`. Either
    // is made to fit its area (the minimum too), with room for a title bar above it.
    static QRect placement(const std::optional<QRect>& saved, const QSize& size, const QSize& minSize,
                           const QList<QRect>& availableAreas, const QRect& fallbackArea);
    // The part of a screen's available area a window's inner area may take.
    static QRect usableArea(const QRect& availableArea);
    // The frame moved and cut down so that it lies within the usable part of the area; unchanged if it fits.
    static QRect fitted(QRect frame, const QRect& availableArea);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QString m_name;
    QTimer* m_debounce;
    bool m_shown = false;
};

} // namespace Velmor
