#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace Velmor {

// The content of a toast: a tinted symbol beside a bold title and, when there is one, a short wrapped
// detail of at most four lines.
namespace ToastView {

inline constexpr int detailWidth = 320;
inline constexpr int detailMaximumLines = 4;
inline constexpr int symbolSide = 18;

// The finished view at its fitting size (a child-less top of its own; the caller sets its parent).
QWidget* make(const QString& title, const std::optional<QString>& detail, const QString& symbol);

// Orange for warnings and refusals, green for everything else.
QColor tint(const QString& symbol);
// The detail cut to the lines that fit `width` in the detail font, with an ellipsis when cut.
QString limitedDetail(const QString& detail, int width, int maximumLines);

} // namespace ToastView

} // namespace Velmor
