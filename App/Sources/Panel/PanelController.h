#pragma once

#include "PellorinCore/ClipItem.h"
#include "Panel/PanelKeys.h"
#include "Support/AppSettings.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QKeyEvent;
class QVariantAnimation;
class QWidget;

namespace Platform {
class DesktopWatch;
class FileManager;
class ReduceMotionSetting;
class Screens;
} // namespace Platform

namespace Velmor {
class FloatingPanel;
}

namespace Pellorin {

class ClipEditing;
class IconProvider;
class KeyboardLayout;
class PanelActions;
class PanelCommands;
class PanelViewModel;
class PreviewController;
class ThumbnailCache;

// Owns the floating history panel: its window and content, its keyboard handling and the ways it goes
// away. The panel never becomes the active window: while shown it grabs the keyboard, so the
// application in front keeps its place (and receives the paste after the panel hides). X11 has no
// "the panel lost key status" event, so a click outside the panel, a change of the active window or a
// lost grab runs the same check and hides it. Made by the composition root on first use and kept.
class PanelController : public QObject {
    Q_OBJECT
public:
    static constexpr double minimumHeight = 240;
    static constexpr double maximumScreenShare = 0.7;
    static constexpr double defaultHeight = AppSettings::defaultPanelHeight;
    // The panel slides in from, and out to, this far below its place.
    static constexpr int slideDistance = 24;
    static constexpr std::chrono::milliseconds showDuration{160};
    static constexpr std::chrono::milliseconds hideDuration{120};
    // The outside-activity check waits this long, so a click that moves into the panel's own dialogs
    // is seen to have landed there.
    static constexpr std::chrono::milliseconds resignDelay{50};
    // How often a drag checks whether the pointer has left the panel.
    static constexpr std::chrono::milliseconds dragFollowInterval{30};

    // What the panel shows, where its actions go and the desktop around it; the references outlive the
    // controller.
    struct Services {
        std::shared_ptr<ClipEditing> store;
        AppSettings& settings;
        PanelActions& actions;
        // Where the panel stands and where the pointer is.
        Platform::Screens& screens;
        // The preview's button that shows a file item's file.
        Platform::FileManager& fileManager;
        // The key that types "c" (and "a") in the current layout is the copy (and select-all) key.
        KeyboardLayout& keyboardLayout;
        // Clicks anywhere and changes of the active window, while the panel is shown; may be null.
        std::shared_ptr<Platform::DesktopWatch> desktopWatch;
        // Animations take no time while it is on; may be null.
        std::shared_ptr<Platform::ReduceMotionSetting> reduceMotion;
        // Application icons and decoded thumbnails, for the cards and the preview.
        IconProvider& icons;
        ThumbnailCache& thumbnails;
        // A store operation the user started failed: told to the user.
        std::function<void(const QString& operation, const std::exception& error)> report;
    };

    explicit PanelController(Services services, QObject* parent = nullptr);
    ~PanelController() override;

    // The panel's height on a screen whose available area is this high, for the stored height.
    static int panelHeight(double storedHeight, int visibleHeight);
    // Where the shown panel stands: the full width of the available area, on its bottom edge.
    static QRect targetFrame(const QRect& visibleFrame, double storedHeight);

    // Shows the panel on the screen under the pointer; takeFocus grabs the keyboard for it.
    void show(bool takeFocus = true);
    // Hides the panel; the keyboard grab goes first, before anything else can run.
    void hide();
    // Forgets what the panel keeps only to show itself faster (while it stays hidden).
    void releaseCaches();
    void toggle();
    // True from the moment show() commits until hide() starts (not waiting for the animation).
    bool isVisible() const { return m_isVisible; }

    PanelViewModel& viewModel() { return *m_viewModel; }
    // The one way the panel's commands run: its keys, the cards' menus and double clicks.
    PanelCommands& commands() { return *m_commands; }
    const Services& services() const { return m_services; }
    Velmor::FloatingPanel& panel() { return *m_panel; }
    // The panel's content; the view is replaced wholesale.
    QWidget* content() const { return m_content; }
    void setContent(QWidget* content);

    // Space and the card menu: opens or closes the preview of the selected item.
    void togglePreview();
    bool isPreviewVisible() const;
    // Whether the panel and its strip skip their animations: the desktop asks for less motion, or there is
    // no compositor to fade with.
    bool reducesMotion() const;
    // The preview panel, made on first use and kept.
    PreviewController& preview();
    // Whether a drag of cards out of the panel runs, and whether the panel has let the pointer through.
    bool isDragSessionActive() const { return m_isDragSessionActive; }
    bool isTransparentForDrag() const { return m_isTransparentForDrag; }
    // A press on the resize handle, at this desktop position: the pointer's distance below the panel's
    // top edge is kept while the handle is dragged, so the grip stays under it.
    void beginResize(const QPoint& pressPosition);
    // While the resize handle is dragged: the panel's top edge follows the pointer.
    void resizeToMouse();
    // The resize handle's double click: the default height, stored.
    void resetHeight();
    // Starts dragging the items out of the panel (the card strip's drag).
    void beginDrag(const QList<ClipItem>& items);

    // One key press, as the grab delivers it: answers whether the panel used it.
    bool handleKey(QKeyEvent* event);
    // The check that replaces losing key status: hides the panel unless a dialog of its own is up.
    void checkResign();

signals:
    // The panel reached the screen / left it (after the hide animation).
    void shown();
    void hidden();
    // The user asked for something the panel cannot do now (a preview with no room for it).
    void refused();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PanelKeys::Context keyContext(const QKeyEvent* event, bool composing) const;
    // The available area (without docks and panels) of the screen under the pointer, and of the screen
    // holding a point (the main screen's when none does); absent without screens.
    std::optional<QRect> visibleFrameUnderMouse() const;
    std::optional<QRect> visibleFrameAt(QPoint point) const;
    bool forwardGlobalShortcut(const QKeyEvent* event);
    void closePreview();
    void followDrag();
    void makeTransparentForDrag();
    void endDrag(bool accepted);
    void startWatching();
    void stopWatching();
    void outsideClick(const QPoint& position);
    void scheduleResignCheck();
    void finishHide();
    void animate(const QRect& from, const QRect& to, double fromOpacity, double toOpacity,
                 std::chrono::milliseconds duration, std::function<void()> done);
    std::chrono::milliseconds duration(std::chrono::milliseconds nominal) const;

    Services m_services;
    std::unique_ptr<PanelViewModel> m_viewModel;
    std::unique_ptr<PanelCommands> m_commands;
    std::unique_ptr<Velmor::FloatingPanel> m_panel;
    QWidget* m_content = nullptr;
    QPointer<QVariantAnimation> m_animation;
    bool m_isVisible = false;
    bool m_handlesKeys = false;
    bool m_isWatching = false;
    // Where clicks outside cannot be watched (Wayland), that stays so for the whole run: said once.
    bool m_saidWatchLimit = false;
    bool m_resignCheckPending = false;
    bool m_isDragSessionActive = false;
    bool m_isTransparentForDrag = false;
    // Without a compositor the panel leaves the screen while a drag runs outside it.
    bool m_isHiddenForDrag = false;
    std::unique_ptr<PreviewController> m_preview;
    // How far below the panel's top edge the pointer took hold of the resize handle.
    static constexpr int defaultResizeGrabOffset = 6;
    int m_resizeGrabOffset = defaultResizeGrabOffset;
    quint64 m_hideGeneration = 0;
    std::tuple<const void*, quint64, int> m_lastKey{nullptr, 0, 0};
};

} // namespace Pellorin
