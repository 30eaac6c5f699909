#pragma once

#include "Stack/StackPanel.h"

#include <QRect>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {
struct ScreenInfo;
class Screens;
} // namespace Platform

namespace Velmor {
class FloatingPanel;
}

namespace Pellorin {

class PasteStack;
class StackView;

// Owns and places the stack's floating panel: near the top-right corner of the screen under the pointer
// the first time, and from then on wherever the user left it, growing downwards with the queue. The panel
// never takes the keyboard, so the application the user pastes into stays in front.
class StackPanelController final : public StackPanel {
public:
    static constexpr int width = 320;
    static constexpr int rowHeight = 46;
    static constexpr int chromeHeight = 132;
    static constexpr int maximumRows = 7;
    static constexpr int rightMargin = 16;
    static constexpr int topMargin = 12;

    // The screen to place the panel on the first time; absent: no screen.
    using ScreenFinder = std::function<std::optional<QRect>()>;

    // `screens` must outlive the controller; by default the panel goes to the screen under the pointer.
    StackPanelController(PasteStack& stack, Platform::Screens& screens,
                         std::function<bool()> hideDuringScreenSharing,
                         ScreenFinder visibleFrameUnderMouse = {});
    ~StackPanelController() override;

    // The panel's height for a queue of `count` items (1 to 7 rows; more scroll).
    static int height(qsizetype count);

    void show() override;
    void updateFrame() override;
    void orderOut() override;

    Velmor::FloatingPanel& panel() { return *m_panel; }
    StackView& view() { return *m_view; }
    bool hasBeenPositioned() const { return m_hasBeenPositioned; }

private:
    PasteStack& m_stack;
    std::function<bool()> m_hideDuringScreenSharing;
    ScreenFinder m_visibleFrameUnderMouse;
    std::unique_ptr<Velmor::FloatingPanel> m_panel;
    StackView* m_view = nullptr;
    bool m_hasBeenPositioned = false;
};

} // namespace Pellorin
