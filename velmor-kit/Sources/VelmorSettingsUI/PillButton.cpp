/*
 * Paints a push button by itself, without the platform style. The colour and opacity methods
 * derive the look from the prominent, destructive, enabled and pressed states, and paintEvent()
 * uses their results for the fill, symbol and title. sizeHint() sets the width in layouts and is
 * also the measure by which paintEvent() centres a symbol with its title, so the two must count
 * the same parts.
 */
#include "VelmorSettingsUI/PillButton.h"

#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SettingsSymbols.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace Velmor {

namespace {
constexpr int pillHeight = 26;
constexpr int horizontalPadding = 10;
constexpr int radius = 7;
constexpr int symbolSide = 13;
constexpr int symbolGap = 5;
} // namespace

PillButton::PillButton(const QString& text, bool prominent, QWidget* parent)
    : QPushButton(text, parent)
    , m_prominent(prominent)
{
    setObjectName(QStringLiteral("PillButton"));
    setFont(SettingsStyle::font(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(pillHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A push button inside a dialog is auto-default unless told otherwise, and could become the
    // one that Enter presses.
    setAutoDefault(false);
}

void PillButton::setDestructive(bool destructive)
{
    m_destructive = destructive;
    update();
}

void PillButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    // The symbol changes the width, so the layout has to ask for the size again; setDestructive()
    // changes a colour and needs just a repaint.
    updateGeometry();
    update();
}

// A disabled button is drawn plain, its title dimmed yet still readable (a faded one would not be).
QColor PillButton::backgroundColor() const
{
    if (m_prominent && isEnabled())
        return SettingsStyle::readable(SettingsStyle::accent(palette()), Qt::white);
    return SettingsStyle::fieldFill(palette());
}

// The order of the tests decides: disabled comes before prominent, and prominent before
// destructive. A prominent destructive button therefore has a white title, and the red shows on a
// quiet one.
QColor PillButton::foregroundColor() const
{
    QPalette active = palette();
    active.setCurrentColorGroup(QPalette::Active);
    if (!isEnabled())
        return SettingsStyle::secondary(active);
    if (m_prominent)
        return QColor(Qt::white);
    return m_destructive ? SettingsStyle::red(active) : SettingsStyle::primary(active);
}

qreal PillButton::paintOpacity() const
{
    return isEnabled() && isDown() ? 0.7 : 1.0;
}

// A symbol with a title 40 wide gives 20 + 40 + 13 + 5 = 78; a symbol alone gives 33, without the
// gap.
QSize PillButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = 2 * horizontalPadding;
    if (!text().isEmpty())
        width += metrics.horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        width += symbolSide + (text().isEmpty() ? 0 : symbolGap);
    return {width, pillHeight};
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(paintOpacity());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, backgroundColor());

    const QColor foreground = foregroundColor();
    int x = horizontalPadding;
    if (!m_symbol.isEmpty()) {
        const QImage image = SettingsSymbols::image(m_symbol, symbolSide, foreground, devicePixelRatioF());
        const int contentWidth = sizeHint().width() - 2 * horizontalPadding;
        // Centres symbol and title as one group. With a title 40 wide the content is 58, so in a
        // button 98 wide the symbol starts at 20 and the title at 38. The symbol's place is kept
        // even if its image is null.
        x = (width() - contentWidth) / 2;
        if (!image.isNull())
            painter.drawImage(QPoint(x, (pillHeight - symbolSide) / 2), image);
        x += symbolSide + symbolGap;
    }
    if (!text().isEmpty()) {
        painter.setPen(foreground);
        painter.setFont(font());
        QRect textRect = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
        if (!m_symbol.isEmpty())
            textRect.setLeft(x);
        painter.drawText(textRect, Qt::AlignVCenter | (m_symbol.isEmpty() ? Qt::AlignHCenter : Qt::AlignLeft),
                         text());
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus)
        SettingsStyle::drawFocusRing(painter, QRectF(rect()), radius, palette());
}

} // namespace Velmor
