/*
 * Draws a pill-shaped track and a round knob from the checked state that QAbstractButton keeps.
 * Clicks and keys are handled by that base class; this code sets the fixed size and paints,
 * reading palette, focus and enabled state afresh each time.
 */
#include "VelmorSettingsUI/SettingsSwitch.h"

#include "VelmorSettingsUI/SettingsStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace Velmor {

namespace {
constexpr int trackWidth = 32;
constexpr int trackHeight = 18;
constexpr int knobInset = 2;
} // namespace

SettingsSwitch::SettingsSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("SettingsSwitch"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize SettingsSwitch::sizeHint() const
{
    return {trackWidth, trackHeight};
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    // The half-pixel inset leaves a track of 31 by 17 inside the 32 by 18 widget, so its
    // antialiased edge is not clipped.
    const QRectF track(0.5, 0.5, trackWidth - 1, trackHeight - 1);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    const QColor off = SettingsStyle::withAlpha(SettingsStyle::primary(palette()), 0.18);
    painter.fillPath(path, isChecked() ? SettingsStyle::accent(palette()) : off);
    const qreal knob = trackHeight - 2 * knobInset;
    // The knob is 18 - 2 * 2 = 14 wide, so it sits at x = 2 when off and at 32 - 2 - 14 = 16 when
    // on.
    const qreal x = isChecked() ? trackWidth - knobInset - knob : knobInset;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, knobInset, knob, knob));
    // Over the knob too: on so small a control the ring must not hide behind it.
    if (hasFocus())
        SettingsStyle::drawFocusRing(painter, QRectF(0, 0, trackWidth, trackHeight), trackHeight / 2.0,
                                     palette());
}

} // namespace Velmor
