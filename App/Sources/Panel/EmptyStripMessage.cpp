/*
 * Paints a symbol with a text below it, centred as one block, both chosen from the current State.
 * setState() stores a new state, renews the accessible name and schedules a repaint; paintEvent()
 * then derives text and symbol afresh through the static message() and symbol(), so no copy of
 * them can go out of date.
 */
#include "Panel/EmptyStripMessage.h"

#include "Support/SecondaryText.h"
#include "Support/Symbols.h"

#include <QPainter>

namespace Pellorin {

EmptyStripMessage::EmptyStripMessage(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(message(m_state));
}

void EmptyStripMessage::setState(const State& state)
{
    if (state == m_state)
        return;
    m_state = state;
    setAccessibleName(message(m_state));
    update();
}

QString EmptyStripMessage::message(const State& state)
{
    // A search or a kind filter comes before the pinboard check, so an open pinboard with no
    // matches is not called empty.
    if (!state.searchText.isEmpty() || state.kindFilter)
        return tr("Nothing found");
    if (!state.pinboardOpen)
        return tr("Copy something and it will appear here.");
    return tr(
        "This pinboard is empty.\nDrag a card here, choose “Pin to” in its menu, or create text with ✎.");
}

QString EmptyStripMessage::symbol(const State& state)
{
    return state.searchText.isEmpty() ? QStringLiteral("list.clipboard") : QStringLiteral("magnifyingglass");
}

void EmptyStripMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = SecondaryText::colour(palette());
    QFont font = this->font();
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    const QString text = message(m_state);
    // The text is measured first because its wrapped height decides where the block starts. The
    // lower bound of 1 keeps the measuring width positive in a widget narrower than 40 pixels.
    const QRect textBounds = metrics.boundingRect(QRect(0, 0, std::max(1, width() - 40), 1000),
                                                  Qt::AlignHCenter | Qt::TextWordWrap, text);
    constexpr int symbolSide = 34;
    const int total = symbolSide + 8 + textBounds.height();
    // With a height of 200 and text 16 high, the total is 34 + 8 + 16 = 58 and the symbol starts
    // at 71.
    const int top = (height() - total) / 2;
    const QPixmap pixmap = Symbols::pixmap(symbol(m_state), symbolSide, secondary, devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - symbolSide) / 2, top), pixmap);
    painter.setFont(font);
    painter.setPen(secondary);
    painter.drawText(QRect(20, top + symbolSide + 8, width() - 40, textBounds.height()),
                     Qt::AlignHCenter | Qt::TextWordWrap, text);
}

} // namespace Pellorin
