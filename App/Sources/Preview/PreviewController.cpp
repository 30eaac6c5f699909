/*
 * Owns the floating preview panel and decides where, when and how it appears. The panel and its
 * view are made once and reused: show computes a frame, places the panel, refreshes the view and
 * may start a slide with a fade, while close stops that and hides the panel. Each show sets
 * geometry and opacity anew, so nothing depends on how the last one ended.
 */
#include "Preview/PreviewController.h"

#include "Preview/PreviewView.h"
#include "Platform/Accessibility/ReduceMotionSetting.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pellorin {

PreviewController::PreviewController(PreviewView::SelectedItem selectedItem, Platform::Screens& screens,
                                     PreviewServices services,
                                     std::shared_ptr<Platform::ReduceMotionSetting> reduceMotion,
                                     QObject* parent)
    : QObject(parent)
    , m_reduceMotion(std::move(reduceMotion))
{
    m_panel = std::make_unique<Velmor::FloatingPanel>(screens, QRect(), Velmor::WindowLevel::statusBar, false,
                                                      true, true, false, false, false);
    m_panel->setWindowTitle(QStringLiteral("Pellorin Preview"));
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new PreviewView(std::move(selectedItem), std::move(services), m_panel.get());
    layout->addWidget(m_view);
    const int inset = PreviewView::backgroundInset;
    m_panel->setBodyShape(QMargins(inset, inset, inset, inset), PreviewView::cornerRadius);
}

PreviewController::~PreviewController()
{
    // Each animation step writes to the panel, so it is stopped while the panel member still
    // exists.
    if (m_animation)
        m_animation->stop();
}

std::optional<QRect> PreviewController::frame(const QRect& above, const QRect& visible)
{
    // Screen y grows downwards: the room is between the top of the available area and the panel's top.
    const int height = std::min(above.top() - visible.top() - topMargin, maximumHeight);
    if (height <= refusedHeight)
        return std::nullopt;
    const int width = std::min(visible.width() - sideMargin, maximumWidth);
    const int x = visible.left() + (visible.width() - width) / 2;
    const int y = above.top() - gapAbovePanel - height;
    return QRect(x, y, width, height);
}

bool PreviewController::show(const QRect& above, const QRect& visible, Velmor::WindowSharingType sharingType)
{
    const std::optional<QRect> target = frame(above, visible);
    if (!target)
        return false;
    m_panel->setSharingType(sharingType);
    // A slide still running would overwrite the geometry and opacity set below.
    if (m_animation)
        m_animation->stop();
    // A missing reduce-motion setting counts as off.
    const bool animated = m_panel->isTranslucent() && !(m_reduceMotion && m_reduceMotion->isOn());
    const QRect start = animated ? target->translated(0, slideDistance) : *target;
    m_panel->setGeometry(start);
    m_panel->setWindowOpacity(animated ? 0.0 : 1.0);
    m_isVisible = true;
    m_panel->show();
    m_panel->raise();
    m_view->refresh();
    if (!animated)
        return true;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(showDuration.count()));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this, start, to = *target](const QVariant& v) {
                const double t = v.toDouble();
                // Each step is measured from the start, so rounding does not add up. From y 142 to
                // 132, half way gives 137 and the end exactly 132.
                m_panel->setGeometry(start.translated(0, int(std::lround((to.y() - start.y()) * t))));
                m_panel->setWindowOpacity(t);
            });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

void PreviewController::close()
{
    if (!m_isVisible)
        return;
    m_isVisible = false;
    if (m_animation)
        m_animation->stop();
    m_panel->hide();
}

} // namespace Pellorin
