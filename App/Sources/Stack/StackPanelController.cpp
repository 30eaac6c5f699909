/*
 * Places and sizes the floating window that shows the paste stack. The constructor builds the
 * panel and its view and settles how to find a screen; show() sets the sharing type and the frame
 * before the panel appears, and updateFrame() can run again as the queue changes. The height
 * follows from the queue's count, while the position is chosen once and then taken from the panel
 * itself.
 */
#include "Stack/StackPanelController.h"

#include "Stack/PasteStack.h"
#include "Stack/StackView.h"
#include "VelmorSystem/FloatingPanel.h"
#include "VelmorSystem/ScreenSelection.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <algorithm>

namespace Pellorin {

StackPanelController::StackPanelController(PasteStack& stack, Platform::Screens& screens,
                                           std::function<bool()> hideDuringScreenSharing,
                                           ScreenFinder visibleFrameUnderMouse)
    : m_stack(stack)
    , m_hideDuringScreenSharing(std::move(hideDuringScreenSharing))
    , m_visibleFrameUnderMouse(std::move(visibleFrameUnderMouse))
{
    if (!m_visibleFrameUnderMouse) {
        m_visibleFrameUnderMouse = [&screens]() -> std::optional<QRect> {
            const auto screen = Velmor::ScreenSelection::underMouse(screens);
            return screen ? std::optional<QRect>(screen->visibleFrame) : std::nullopt;
        };
    }
    m_panel = std::make_unique<Velmor::FloatingPanel>(screens, QRect(), Velmor::WindowLevel::floating, false,
                                                      true, false, false, true, false);
    m_panel->setWindowTitle(QCoreApplication::translate("StackView", "Paste Stack"));
    m_panel->setAccessibleName(m_panel->windowTitle());
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new StackView(m_stack, m_panel.get());
    layout->addWidget(m_view);
    const int inset = StackView::outerPadding;
    m_panel->setBodyShape(QMargins(inset, inset, inset, inset), StackView::cornerRadius);
    // The content never decides the window's size: the queue does.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
}

// FloatingPanel is only forward-declared in the header, so its deletion has to be compiled here.
StackPanelController::~StackPanelController() = default;

int StackPanelController::height(qsizetype count)
{
    // An empty queue still gets one row: 0 or 1 item gives 46 + 132 = 178, 3 give 270, and 7 or
    // more give 454.
    const qsizetype rows = std::clamp<qsizetype>(count, 1, maximumRows);
    return int(rows) * rowHeight + chromeHeight;
}

void StackPanelController::show()
{
    // Asked at each show, so a changed setting takes effect the next time the panel is shown.
    const bool hide = m_hideDuringScreenSharing && m_hideDuringScreenSharing();
    m_panel->setSharingType(hide ? Velmor::WindowSharingType::none : Velmor::WindowSharingType::readOnly);
    updateFrame();
    m_panel->show();
}

void StackPanelController::updateFrame()
{
    const int newHeight = height(m_stack.queue().count());
    if (!m_hasBeenPositioned) {
        if (const auto visible = m_visibleFrameUnderMouse()) {
            // On a screen 1920 wide starting at 0, the left edge lands at 1920 - 320 - 16 = 1584.
            m_panel->setGeometry(visible->x() + visible->width() - width - rightMargin,
                                 visible->y() + topMargin, width, newHeight);
            // Set only once a screen was found; without one the panel keeps its current position
            // and the next update tries again.
            m_hasBeenPositioned = true;
            return;
        }
    }
    // Keep the top-left corner where the user left it; the panel grows downwards.
    const QPoint topLeft = m_panel->screenPosition();
    m_panel->setGeometry(topLeft.x(), topLeft.y(), width, newHeight);
}

void StackPanelController::orderOut()
{
    m_panel->hide();
}

} // namespace Pellorin
