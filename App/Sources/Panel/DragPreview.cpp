/*
 * Paints the drag picture into a single pixmap, working in logical pixels throughout. render()
 * fixes the size from the card size, the margin and the full pile space, so one card and three
 * give a picture of the same size. It then paints the cards from back to front through drawCard(),
 * which leaves the text to drawTitle(), and lays the count badge over them last. Fonts and colours
 * are read from QApplication during the call, and nothing is kept between calls.
 */
#include "Panel/DragPreview.h"

#include "Support/ClipKindStyle.h"
#include "Support/Symbols.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>

namespace Pellorin::DragPreview {

namespace {

// Room for the offset of the cards behind the first: pileShift * (maxCards - 1) = 6 * 2 = 12. It
// must follow either of them, or the last card runs into the margin and beyond.
constexpr int pileSpace = 12;
constexpr int badgeSide = 22;
constexpr int cardPadding = 8;
constexpr int titleLines = 3;

QString titleOf(const ClipItem& item)
{
    const QString title = item.displayTitle();
    return title.isEmpty() ? ClipKindStyle::displayName(item.kind) : title;
}

void drawTitle(QPainter& painter, const QString& text, const QRect& box)
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // One character replaces one character, so the offsets of the layout's lines are valid in text
    // as well.
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font);
    layout.beginLayout();
    int y = box.top();
    for (int line = 0; line < titleLines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        // The width decides where the line breaks, so the start and length below can be read only
        // after it is set.
        textLine.setLineWidth(box.width());
        QString part = text.mid(textLine.textStart(), textLine.textLength());
        // When text is left over on the last line, everything from that line's start is elided,
        // not just the line's own part; otherwise it would fit and show no ellipsis. simplified()
        // turns line breaks in the rest into spaces.
        if (line == titleLines - 1 && textLine.textStart() + textLine.textLength() < text.size())
            part =
                metrics.elidedText(text.mid(textLine.textStart()).simplified(), Qt::ElideRight, box.width());
        painter.drawText(QRect(box.left(), y, box.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, part.trimmed());
        y += metrics.height();
    }
    layout.endLayout();
}

void drawCard(QPainter& painter, const ClipItem& item, const QPoint& at)
{
    const QPalette palette = QApplication::palette();
    const QRectF frame(at, cardSize);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel outline on a pixel row and keeps it inside the
    // card.
    shape.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, palette.color(QPalette::Base));
    QColor outline = palette.color(QPalette::Text);
    outline.setAlphaF(0.15);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);

    const QRect inner = frame.toRect().adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
    const QPixmap symbol =
        Symbols::pixmap(ClipKindStyle::symbol(item.kind), 13, palette.color(QPalette::PlaceholderText),
                        painter.device()->devicePixelRatioF());
    painter.drawPixmap(inner.topLeft(), symbol);
    painter.setPen(palette.color(QPalette::Text));
    // The symbol takes 13 pixels and a gap of 4, so of the 84 - 16 = 68 pixels inside the padding
    // the title gets 51.
    drawTitle(painter, titleOf(item),
              QRect(inner.left(), inner.top() + 13 + 4, inner.width(), inner.height() - 17));
}

} // namespace

QPixmap render(const QList<ClipItem>& items, qreal devicePixelRatio)
{
    const int cards = std::min<int>(int(items.size()), maxCards);
    const QSize size(margin * 2 + cardSize.width() + pileSpace, margin * 2 + cardSize.height() + pileSpace);
    // The pixmap has device pixels while the painting below uses logical ones: 140 x 104 at a
    // ratio of 2 becomes 280 x 208.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    // No items still give a transparent pixmap of the usual size.
    if (cards == 0)
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The last of the pile first, so the first dragged item lies on top.
    for (int k = cards - 1; k >= 0; --k)
        drawCard(painter, items[k], QPoint(margin + pileShift * k, margin + pileShift * k));

    // The badge counts all dragged items, not the cards drawn: five items show three cards and a
    // 5.
    if (items.size() >= 2) {
        QFont font = QApplication::font();
        font.setPixelSize(12);
        font.setBold(true);
        const QString count = QString::number(items.size());
        // Short numbers keep the badge a circle; a text 20 wide stretches it to a capsule of 30,
        // growing leftwards from the right margin.
        const int width = std::max(badgeSide, QFontMetrics(font).horizontalAdvance(count) + 10);
        const QRectF badge(size.width() - margin - width, margin, width, badgeSide);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, badgeSide / 2.0, badgeSide / 2.0);
        painter.fillPath(capsule, QApplication::palette().color(QPalette::Highlight));
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(badge, Qt::AlignCenter, count);
    }
    return pixmap;
}

} // namespace Pellorin::DragPreview
