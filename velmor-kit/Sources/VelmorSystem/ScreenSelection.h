#pragma once

#include "Platform/Screens/Screens.h"

#include <QRectF>

#include <optional>
#include <vector>

namespace Velmor {

// Which monitor a floating surface appears on.
namespace ScreenSelection {

// Windows smaller than this on either side (tool strips, badges) say nothing about where the user works.
inline constexpr qreal minimumWindowSide = 100;

// The first screen whose frame holds the pointer, else the main screen; absent without screens.
std::optional<Platform::ScreenInfo> underMouse(Platform::Screens& screens);
// The screen showing the front application's frontmost sizeable window, else underMouse().
std::optional<Platform::ScreenInfo> withFrontmostWindow(Platform::Screens& screens);

// The pure step of withFrontmostWindow(): window bounds with the origin at the top left of the first
// screen and y downwards; screen frames with the origin at its bottom left and y upwards, the first one
// being the primary screen. Only the first window larger than 100 on both sides is considered.
std::optional<int> screenIndex(const std::vector<QRectF>& windowBounds, const std::vector<QRectF>& screens);

// A desktop rectangle (y downwards) in the y-upwards frame whose origin is the bottom left of a primary
// screen of the given height.
QRectF flipped(const QRect& frame, qreal primaryHeight);

} // namespace ScreenSelection

} // namespace Velmor
