/*
 * Draws one clickable step of the onboarding list and sends its clicks to the flow. The row keeps
 * its position and title; whether it is reached, current or ticked is worked out from the flow
 * each time it is asked, so painting has no copy that could go stale. The enabled and checked
 * states are copies, which refresh() brings up to date. The row does not listen to the flow, so
 * its owner must call refresh() after the flow changes.
 */
#include "VelmorSettingsUI/OnboardingStepRow.h"

#include "VelmorSettingsUI/IconTile.h"
#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSystem/SystemColors.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

namespace Velmor {

namespace {
constexpr int tileSize = 22;
constexpr int spacing = 10;
constexpr QMargins padding{8, 5, 8, 5};
constexpr int cornerRadius = 7;
constexpr int checkSize = 11;
} // namespace

OnboardingStepRow::OnboardingStepRow(OnboardingFlow& flow, qint64 position, QWidget* parent)
    : QAbstractButton(parent)
    , m_flow(flow)
    , m_position(position)
{
    setObjectName(QStringLiteral("OnboardingStepRow"));
    // value() gives an empty step for a position outside the list, which means a blank title
    // instead of a failed index.
    setText(flow.steps().value(position).title);
    setFont(SettingsStyle::font(13));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { m_flow.go(m_position); });
    refresh();
}

bool OnboardingStepRow::isReached() const
{
    return m_position <= m_flow.furthest();
}

bool OnboardingStepRow::isCurrent() const
{
    return m_position == m_flow.index();
}

// Compares with the current step, not the furthest one, so going back removes ticks. With furthest
// 3 and index 1, row 0 has the tick, row 1 the highlight, and rows 2 and 3 are drawn as reached
// without a tick.
bool OnboardingStepRow::showsCheckmark() const
{
    return m_position < m_flow.index();
}

void OnboardingStepRow::refresh()
{
    setEnabled(m_flow.isReachable(m_position));
    // The current step is the selected element for assistive technologies.
    setCheckable(true);
    // A click toggles a checkable button by itself, so the state is set again from the flow here.
    // paintEvent() asks isCurrent() and does not depend on it.
    setChecked(isCurrent());
    setAccessibleDescription(isCurrent() ? tr("Selected") : QString());
    update();
}

// Room for the tick is counted even when none shows, so the width does not change as the flow
// moves: 8 + 22 + 10 + text + 10 + 11 + 8, or 69 plus the text.
QSize OnboardingStepRow::sizeHint() const
{
    const int height = qMax(tileSize, fontMetrics().height()) + padding.top() + padding.bottom();
    return {padding.left() + tileSize + spacing + fontMetrics().horizontalAdvance(text()) + spacing +
                checkSize + padding.right(),
            height};
}

QColor OnboardingStepRow::textColor() const
{
    // A step out of reach is a disabled button, but its title must stay readable: it is drawn in the
    // active colours, dimmed by hand.
    QPalette active = palette();
    active.setCurrentColorGroup(QPalette::Active);
    return isReached() ? SettingsStyle::primary(active) : SettingsStyle::secondary(active);
}

QRect OnboardingStepRow::textRect() const
{
    const QRect content = rect().marginsRemoved(padding);
    const int left = content.left() + tileSize + spacing;
    return QRect(left, content.top(), content.right() - left, content.height());
}

void OnboardingStepRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    if (isCurrent()) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(background, SettingsStyle::withAlpha(SettingsStyle::primary(pal), 0.09));
    }
    const QRect content = rect().marginsRemoved(padding);
    const OnboardingStep step = m_flow.steps().value(m_position);
    const QRectF tile(content.left(), content.center().y() - tileSize / 2.0 + 0.5, tileSize, tileSize);
    const QColor tint = isReached() ? step.tint : SettingsStyle::withAlpha(QColor(142, 142, 147), 0.45);
    IconTile::paint(painter, tile, step.symbol, tint, devicePixelRatioF());

    int right = content.right();
    if (showsCheckmark()) {
        const QRectF box(content.right() - checkSize + 1, content.center().y() - checkSize / 2.0 + 0.5,
                         checkSize, checkSize);
        QPainterPath check;
        check.moveTo(box.left() + box.width() * 0.1, box.top() + box.height() * 0.55);
        check.lineTo(box.left() + box.width() * 0.4, box.top() + box.height() * 0.85);
        check.lineTo(box.left() + box.width() * 0.92, box.top() + box.height() * 0.18);
        painter.setPen(QPen(SystemColors::green(), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(check);
        right -= checkSize + spacing;
    }
    painter.setFont(font());
    painter.setPen(textColor());
    // Gives up 11 + 10 = 21 pixels when there is a tick. In a row 200 wide the title starts at 40
    // and is 151 wide, or 130 beside a tick; longer text ends in an ellipsis.
    const QRect title = textRect().adjusted(0, 0, right - content.right(), 0);
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, title.width()));
    if (hasFocus())
        SettingsStyle::drawFocusRing(painter, QRectF(rect()), cornerRadius, pal);
}

} // namespace Velmor
