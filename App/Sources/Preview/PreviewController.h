#pragma once

#include "Preview/PreviewServices.h"
#include "Preview/PreviewView.h"
#include "VelmorSystem/FloatingPanel.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace Platform {
class ReduceMotionSetting;
class Screens;
} // namespace Platform

namespace Pellorin {

// The preview window above the history panel: placed and sized from the panel's frame at each show,
// never moved while open. It takes no keyboard; the history panel keeps the keys (Space, Left/Right).
class PreviewController : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumHeight = 560;
    // At this height or less there is no room and the preview does not open.
    static constexpr int refusedHeight = 160;
    static constexpr int maximumWidth = 820;
    static constexpr int sideMargin = 40;
    static constexpr int topMargin = 24; // from the top of the available area, gap included
    static constexpr int gapAbovePanel = 8;
    static constexpr int slideDistance = 10;
    static constexpr std::chrono::milliseconds showDuration{140};

    PreviewController(PreviewView::SelectedItem selectedItem, Platform::Screens& screens,
                      PreviewServices services,
                      std::shared_ptr<Platform::ReduceMotionSetting> reduceMotion = {},
                      QObject* parent = nullptr);
    ~PreviewController() override;

    // Where the preview stands above a panel with that frame on a screen with that available area;
    // absent when there is no room.
    static std::optional<QRect> frame(const QRect& above, const QRect& visible);

    // Shows the selected item's preview above the panel frame; false (nothing changed) without room.
    bool show(const QRect& above, const QRect& visible, Velmor::WindowSharingType sharingType);
    // Hides it at once, without animation.
    void close();
    bool isVisible() const { return m_isVisible; }

    Velmor::FloatingPanel& panel() { return *m_panel; }
    PreviewView& view() { return *m_view; }

private:
    std::unique_ptr<Velmor::FloatingPanel> m_panel;
    PreviewView* m_view = nullptr;
    std::shared_ptr<Platform::ReduceMotionSetting> m_reduceMotion; // may be null
    QPointer<QVariantAnimation> m_animation;
    bool m_isVisible = false;
};

} // namespace Pellorin
