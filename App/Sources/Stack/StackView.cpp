/*
 * Shows the queue of a PasteStack as a rounded panel and follows it through the stack's signals.
 * The constructor lays out the lasting parts once, connects the signals and calls rebuild() for
 * the first state. A queue change replaces all rows and then the footer; a change in automatic
 * advancing replaces the footer alone. Clicks only call the stack, and the display follows from
 * its signals. Those signals can arrive while a clicked widget is still handling its event, so
 * replaced widgets are hidden at once and deleted later.
 */
#include "Stack/StackView.h"

#include "Stack/PasteStack.h"
#include "Support/SessionTexts.h"
#include "Support/Symbols.h"
#include "Stack/StackRow.h"
#include "Stack/StackStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pellorin {

namespace {

QFont fontOfSize(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Sets both roles because labels draw their text with WindowText and buttons with ButtonText.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

} // namespace

StackView::StackView(PasteStack& stack, QWidget* parent)
    : QWidget(parent)
    , m_stack(stack)
{
    // Leaves the area outside the rounded card transparent; paintEvent() draws the card itself.
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QVBoxLayout(this);
    // 4 outside the card plus 14 inside it puts the content 18 from the widget's edge.
    const int margin = outerPadding + innerPadding;
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(spacing);

    m_layout->addWidget(makeHeader());

    m_list = new QScrollArea(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_rowsHolder = new QWidget(m_list);
    m_rowsHolder->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    // The stretch stays behind the rows, as rebuild() inserts them from index 0, and keeps a short
    // list at the top.
    m_rowsLayout->addStretch(1);
    m_list->setWidget(m_rowsHolder);
    m_layout->addWidget(m_list, 1);

    m_empty = new QLabel(tr("Copy items one after another — they’ll line up here."), this);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_empty->setFont(fontOfSize(font(), 12));
    m_empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setTextColor(m_empty, StackStyle::secondary(palette()));
    // The list and this text have the same stretch and rebuild() shows one of them at a time, so
    // either one fills the space above the footer.
    m_layout->addWidget(m_empty, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    // A plain frame line is drawn in the WindowText colour, so the divider's colour goes into that
    // role.
    dividerPalette.setColor(QPalette::WindowText, StackStyle::primary(palette(), 0.15));
    divider->setPalette(dividerPalette);
    m_layout->addWidget(divider);

    m_footer = new QWidget(this);
    m_layout->addWidget(m_footer);

    connect(&m_stack, &PasteStack::queueChanged, this, &StackView::rebuild);
    connect(&m_stack, &PasteStack::canAdvanceAutomaticallyChanged, this, &StackView::rebuildFooter);
    // The signals report later changes only, so the present queue is shown by a direct call. It
    // comes last because rebuild() uses the badge, list, empty text and footer made above.
    rebuild();
}

QWidget* StackView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* symbol = new QLabel(header);
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("square.stack.3d.up.fill"), 17,
                                      StackStyle::tint(palette()), devicePixelRatioF()));
    layout->addWidget(symbol);

    auto* title = new QLabel(tr("Paste Stack"), header);
    title->setFont(fontOfSize(font(), 13, QFont::DemiBold));
    layout->addWidget(title);

    m_count = new QLabel(header);
    m_count->setFont(fontOfSize(font(), 10, QFont::DemiBold));
    const QColor badge = StackStyle::primary(palette(), 0.10);
    // The colour is written into the style sheet as numbers, so the badge keeps it even if the
    // palette changes later.
    m_count->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 7px; padding: 1px 6px; }")
            .arg(badge.red())
            .arg(badge.green())
            .arg(badge.blue())
            .arg(badge.alpha()));
    layout->addWidget(m_count);
    layout->addStretch(1);

    m_clear = StackStyle::symbolButton(QStringLiteral("trash"), 15, StackStyle::primary(palette()),
                                       tr("Clear"), header);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_stack.clear(); });
    layout->addWidget(m_clear);

    m_close = StackStyle::symbolButton(QStringLiteral("xmark.circle.fill"), 15,
                                       StackStyle::secondary(palette()), tr("Close Paste Stack"), header);
    connect(m_close, &QToolButton::clicked, this, [this] { m_stack.stop(); });
    layout->addWidget(m_close);
    return header;
}

QList<StackRow*> StackView::rows() const
{
    QList<StackRow*> result;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        // The layout also holds the stretch, which has no widget; the cast gives null for it and
        // it is skipped. The rows come out in layout order, which is queue order.
        if (auto* row = qobject_cast<StackRow*>(m_rowsLayout->itemAt(i)->widget()))
            result << row;
    }
    return result;
}

void StackView::rebuild()
{
    // Rows go later, not now: the row whose menu or button changed the queue is still on the call stack.
    for (StackRow* row : rows()) {
        // Old rows leave the layout now, so rows() and the insert positions below count only the
        // new ones. Hiding keeps them from showing until the event loop deletes them.
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    const QList<ClipItem>& items = m_stack.queue().items();
    // Three items take layout places 0 to 2 and push the stretch to 3.
    for (int index = 0; index < items.size(); ++index)
        m_rowsLayout->insertWidget(index, new StackRow(m_stack, items[index], index, m_rowsHolder));

    const bool empty = items.isEmpty();
    m_count->setVisible(!empty);
    m_count->setText(QString::number(items.size()));
    m_clear->setVisible(!empty);
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    // The footer's button depends on whether the queue is empty, so it is renewed with the rows.
    rebuildFooter();
}

void StackView::rebuildFooter()
{
    // A widget holds one layout at a time, so the old one must go before a new one is installed.
    // Deleting a layout leaves its widgets alive; the loop below removes those. On the first call
    // there is no layout and the delete does nothing.
    delete m_footer->layout();
    for (QWidget* child : m_footer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // An empty queue gets no button, so the pointer is cleared here or it would keep naming the
    // old one. m_footerText needs no reset, as both branches below assign it.
    m_footerButton = nullptr;
    auto* layout = new QHBoxLayout(m_footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (m_stack.canAdvanceAutomatically()) {
        layout->setAlignment(Qt::AlignVCenter);
        m_footerText = new QLabel(tr("Each Ctrl+V pastes the next item."), m_footer);
        m_footerText->setFont(fontOfSize(font(), 11));
        setTextColor(m_footerText, StackStyle::secondary(palette()));
        layout->addWidget(m_footerText);
        layout->addStretch(1);
        // With nothing queued there is nothing to paste, so the text stands alone and
        // footerButton() returns null.
        if (!m_stack.queue().isEmpty()) {
            m_footerButton = new QPushButton(tr("Paste Next"), m_footer);
            m_footerButton->setFont(fontOfSize(font(), 11));
            m_footerButton->setFocusPolicy(Qt::NoFocus);
            connect(m_footerButton, &QPushButton::clicked, this, [this] { m_stack.pasteNext(); });
            layout->addWidget(m_footerButton);
        }
    } else {
        m_footerText = new QLabel(SessionTexts::stackCannotSeePaste(), m_footer);
        m_footerText->setFont(fontOfSize(font(), 11));
        m_footerText->setWordWrap(true);
        setTextColor(m_footerText, StackStyle::orange());
        // The wrapped text takes all spare width, and it and the button line up at the top when it
        // runs over several lines.
        layout->addWidget(m_footerText, 1, Qt::AlignTop);
        // No permission can be granted that would let us see the presses (an X server without RECORD),
        // so the way on is a button that pastes the head and advances.
        if (!m_stack.queue().isEmpty()) {
            layout->addSpacing(4);
            m_footerButton = new QPushButton(tr("Paste Next"), m_footer);
            m_footerButton->setFont(fontOfSize(font(), 11));
            m_footerButton->setFocusPolicy(Qt::NoFocus);
            connect(m_footerButton, &QPushButton::clicked, this, [this] { m_stack.pasteNext(); });
            layout->addWidget(m_footerButton, 0, Qt::AlignTop);
        }
    }
}

void StackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 300 by 400 widget gets a card of 292 by 392 starting at (4, 4).
    const QRectF card = QRectF(rect()).adjusted(outerPadding, outerPadding, -outerPadding, -outerPadding);
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.96);
    painter.fillPath(path, fill);
    // The painter has no brush set, so drawPath() adds only the outline over the filled card.
    painter.setPen(QPen(StackStyle::primary(palette(), 0.12), 1));
    painter.drawPath(path);
}

QString StackView::kindDisplayName(ClipKind kind)
{
    // Without a default label a compiler can warn when a new kind is not handled; a value outside
    // the enumeration falls through to an empty name.
    switch (kind) {
    case ClipKind::text:
        return tr("Text");
    case ClipKind::richText:
        return tr("Rich Text");
    case ClipKind::link:
        return tr("Link");
    case ClipKind::color:
        return tr("Color");
    case ClipKind::image:
        return tr("Image");
    case ClipKind::file:
        return tr("File");
    }
    return {};
}

QString StackView::rowTitle(const ClipItem& item)
{
    const QString name = kindDisplayName(item.kind);
    if (item.kind == ClipKind::image) {
        // Both sides are needed for a size: 800 and 600 give "Image 800 × 600", while one missing
        // side leaves just "Image".
        if (item.imageWidth && item.imageHeight)
            return name + QStringLiteral(" %1 × %2").arg(*item.imageWidth).arg(*item.imageHeight);
        return name;
    }
    const QString title = item.displayTitle();
    return title.isEmpty() ? name : title;
}

} // namespace Pellorin
