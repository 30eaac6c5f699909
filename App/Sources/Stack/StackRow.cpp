/*
 * Builds one queue entry as a fixed-height row and passes the user's choices on it back to the
 * stack. The constructor copies the item and its index and creates the badge, kind symbol, title
 * and remove button from them. Nothing here updates a row afterwards, so a changed queue needs new
 * rows. Index 0 marks the head, which gets the filled badge and the tinted background. The button
 * and the menu name the item by its identifier rather than its index.
 */
#include "Stack/StackRow.h"

#include "Stack/PasteStack.h"
#include "Support/Symbols.h"
#include "Stack/StackStyle.h"
#include "Stack/StackView.h"
#include "Support/ClipKindStyle.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace Pellorin {

namespace {

// The position number in its circle: tint-filled with a white number for the head.
class NumberBadge : public QWidget {
public:
    NumberBadge(int number, bool isHead, QWidget* parent)
        : QWidget(parent)
        , m_number(number)
        , m_isHead(isHead)
    {
        setFixedSize(StackRow::numberSide, StackRow::numberSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // No outline for the circle; the pen comes back below, because the number is drawn with
        // it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_isHead ? StackStyle::tint(palette()) : StackStyle::primary(palette(), 0.10));
        painter.drawEllipse(rect());
        QFont font = this->font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(m_isHead ? QColor(Qt::white) : StackStyle::primary(palette()));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    bool m_isHead;
};

// The title in at most two lines, the second one cut with an ellipsis.
class TwoLineLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The cut depends on the width, so it is worked out again from the full text on each
        // resize; a wider label gets its lost words back.
        QLabel::resizeEvent(event);
        updateShown();
    }

public:
    void setFullText(const QString& text)
    {
        m_full = text;
        // The tooltip keeps the text uncut, and StackRow::title() reads it from there.
        setToolTip(text);
        updateShown();
    }

private:
    void updateShown()
    {
        const QFontMetrics metrics(font());
        const int width = qMax(1, contentsRect().width());
        // Break the text into two lines the way a wrapping label would, then cut the second one.
        QString first;
        // Whitespace runs and line breaks become single spaces. The loop can then rebuild an exact
        // prefix of this text, which the mid() call below relies on.
        QString rest = m_full.simplified();
        const QStringList words = rest.split(QLatin1Char(' '));
        for (const QString& word : words) {
            const QString candidate = first.isEmpty() ? word : first + QLatin1Char(' ') + word;
            // The first word is taken however wide it is. With a width of 100, words of 60, 30 and
            // 40 and spaces of 4, the line grows to 60, then 94; 138 is too much, so the third
            // word starts the second line.
            if (metrics.horizontalAdvance(candidate) > width && !first.isEmpty())
                break;
            first = candidate;
        }
        // Only a lone first word can still be too wide here. The whole text then goes on one line
        // with an ellipsis.
        if (metrics.horizontalAdvance(first) > width) {
            setText(metrics.elidedText(rest, Qt::ElideRight, width));
            return;
        }
        rest = rest.mid(first.size()).trimmed();
        setText(rest.isEmpty() ? first
                               : first + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, width));
    }

    QString m_full;
};

} // namespace

StackRow::StackRow(PasteStack& stack, const ClipItem& item, int index, QWidget* parent)
    : QWidget(parent)
    , m_stack(stack)
    , m_item(item)
    , m_index(index)
{
    setFixedHeight(rowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(10);

    layout->addWidget(new NumberBadge(index + 1, isHead(), this));

    auto* kind = new QLabel(this);
    kind->setFixedWidth(kindSymbolWidth);
    kind->setPixmap(Symbols::pixmap(ClipKindStyle::symbol(item.kind), kindSymbolWidth,
                                    StackStyle::secondary(palette()), devicePixelRatioF()));
    kind->setAlignment(Qt::AlignCenter);
    layout->addWidget(kind);

    auto* title = new TwoLineLabel(this);
    QFont font = title->font();
    font.setPixelSize(13); // 12.5 in the design, whole pixels here
    // The font is set before the text because setFullText() measures with it.
    title->setFont(font);
    // The title's own width hint is ignored, so a long title cannot widen the row; it takes the
    // space the other widgets leave.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setFullText(StackView::rowTitle(item));
    m_title = title;
    layout->addWidget(title, 1);

    m_remove = StackStyle::symbolButton(QStringLiteral("minus.circle"), 16, StackStyle::secondary(palette()),
                                        tr("Remove"), this);
    connect(m_remove, &QToolButton::clicked, this, [this] { m_stack.remove(m_item.id); });
    layout->addWidget(m_remove);
}

QString StackRow::title() const
{
    // The label's text() may be cut and hold a line break, so the full title comes from the
    // tooltip. The cast holds because the constructor stores a TwoLineLabel in m_title.
    return static_cast<TwoLineLabel*>(m_title)->toolTip();
}

void StackRow::paintEvent(QPaintEvent*)
{
    if (!isHead())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, StackStyle::tint(palette(), 0.12));
}

void StackRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const QUuid id = m_item.id;
    PasteStack* stack = &m_stack;
    // This calls moveToFront(), unlike the footer button of the same name in StackView, which
    // calls pasteNext().
    menu.addAction(tr("Paste Next"), this, [stack, id] { stack->moveToFront(id); });
    menu.addAction(tr("Remove"), this, [stack, id] { stack->remove(id); });
    // The row may be rebuilt while the menu is open: the actions hold only the stack and the identifier.
    menu.exec(event->globalPos());
}

} // namespace Pellorin
