/*
 * Paints a flat minus icon as a complete button; pressing and clicking come from Qt's button base
 * class.
 */
#include "Settings/RemoveRowButton.h"

#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SettingsSymbols.h"

#include <QPainter>

namespace Pellorin {

RemoveRowButton::RemoveRowButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("RemoveRowButton"));
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void RemoveRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor tint = Velmor::SettingsStyle::secondary(palette());
    painter.setOpacity(isDown() ? 0.6 : 1.0);
    // A 16-pixel icon at (1, 1) leaves one pixel free on each side of the fixed 18 by 18 button.
    painter.drawImage(QPoint(1, 1), Velmor::SettingsSymbols::image(QStringLiteral("minus.circle.fill"), 16,
                                                                   tint, devicePixelRatioF()));
}

} // namespace Pellorin
