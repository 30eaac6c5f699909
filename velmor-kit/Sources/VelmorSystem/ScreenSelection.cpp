/*
 * Finds the screen for a floating surface, from the front application's windows or from the
 * pointer. Windows are filtered first, then their bounds are matched against screen frames turned
 * to an upward y axis. Whenever a step yields nothing, the pointer's screen is used.
 */
#include "VelmorSystem/ScreenSelection.h"

namespace Velmor::ScreenSelection {

namespace {
// Half-open on the far edges, so a point on the line between two screens belongs to one of them only.
bool contains(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.left() + rect.width() && point.y() >= rect.top() &&
           point.y() < rect.top() + rect.height();
}
} // namespace

std::optional<Platform::ScreenInfo> underMouse(Platform::Screens& screens)
{
    const QPoint mouse = screens.mouseLocation();
    for (const Platform::ScreenInfo& screen : screens.screens()) {
        if (contains(QRectF(screen.frame), QPointF(mouse)))
            return screen;
    }
    return screens.mainScreen();
}

QRectF flipped(const QRect& frame, qreal primaryHeight)
{
    // The rectangle's bottom edge becomes its new y: with a primary height of 1080, a frame at y
    // 100 and 720 high lands at 1080 - 820 = 260.
    return QRectF(frame.x(), primaryHeight - (frame.y() + frame.height()), frame.width(), frame.height());
}

std::optional<int> screenIndex(const std::vector<QRectF>& windowBounds, const std::vector<QRectF>& screens)
{
    if (screens.empty())
        return std::nullopt;
    const qreal height = screens.front().height();
    for (const QRectF& window : windowBounds) {
        // A side of exactly 100 is still too small.
        if (window.width() <= minimumWindowSide || window.height() <= minimumWindowSide)
            continue;
        // On a 1080 high primary screen, a window at y 200 and 400 high has its centre at 1080 -
        // 400 = 680.
        const QPointF centre(window.x() + window.width() / 2, height - (window.y() + window.height() / 2));
        for (size_t i = 0; i < screens.size(); ++i) {
            if (contains(screens[i], centre))
                return static_cast<int>(i);
        }
        // The first sizeable window decides alone; if its centre is on no screen, later windows
        // are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Platform::ScreenInfo> withFrontmostWindow(Platform::Screens& platform)
{
    const std::optional<qint64> front = platform.frontmostApplicationPid();
    if (!front)
        return underMouse(platform);
    const auto windows = platform.onScreenWindows();
    if (!windows)
        return underMouse(platform);
    std::vector<QRectF> bounds;
    for (const Platform::WindowInfo& window : *windows) {
        if (window.ownerPid != front || window.layer != 0 || !window.bounds)
            continue;
        // A window that reports no alpha counts as visible.
        if (window.alpha && *window.alpha <= 0)
            continue;
        bounds.emplace_back(*window.bounds);
    }
    const std::vector<Platform::ScreenInfo> screens = platform.screens();
    std::vector<QRectF> frames;
    if (!screens.empty()) {
        const qreal primaryHeight = screens.front().frame.height();
        // The frames keep the order of `screens`, so the index found below fits both lists.
        for (const Platform::ScreenInfo& screen : screens)
            frames.push_back(flipped(screen.frame, primaryHeight));
    }
    if (const std::optional<int> index = screenIndex(bounds, frames))
        return screens[static_cast<size_t>(*index)];
    return underMouse(platform);
}

} // namespace Velmor::ScreenSelection
