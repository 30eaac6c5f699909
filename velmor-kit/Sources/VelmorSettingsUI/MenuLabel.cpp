/*
 * Measures and paints a text followed by a chevron. The size hint and the paint code add up the
 * same constants and the same font's text width, so a change to one has to be made in the other.
 */
#include "VelmorSettingsUI/MenuLabel.h"

#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SettingsSymbols.h"

#include <QFontMetrics>
#include <QPainter>

namespace Velmor {

namespace {
constexpr int labelHeight = 26;
constexpr int padding = 8;
constexpr int spacing = 5;
constexpr int chevronSide = 9;
} // namespace

MenuLabel::MenuLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setObjectName(QStringLiteral("MenuLabel"));
    setFont(SettingsStyle::font(13));
    setFixedHeight(labelHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MenuLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    // A parent such as MenuPicker takes its own size hint from this label, so the layout around
    // the parent has to ask again too.
    if (parentWidget())
        parentWidget()->updateGeometry();
    update();
}

QSize MenuLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A text 40 wide gives 8 + 40 + 5 + 9 + 8 = 70, and the chevron is then painted at x = 53.
    return {padding + metrics.horizontalAdvance(m_text) + spacing + chevronSide + padding, labelHeight};
}

void MenuLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    painter.setPen(SettingsStyle::primary(palette()));
    const int textWidth = QFontMetrics(font()).horizontalAdvance(m_text);
    // One unit wider than measured, as slack against clipping the last glyph.
    painter.drawText(QRect(padding, 0, textWidth + 1, labelHeight), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    const QImage chevron = SettingsSymbols::image(QStringLiteral("chevron.down"), chevronSide,
                                                  SettingsStyle::secondary(palette()), devicePixelRatioF());
    if (!chevron.isNull())
        painter.drawImage(QPoint(padding + textWidth + spacing, (labelHeight - chevronSide) / 2), chevron);
}

} // namespace Velmor
