#include "Panel/CardStrip.h"

#include "Panel/CardGeometry.h"
#include "Panel/CardStripAccessible.h"
#include "Panel/CardResources.h"
#include "Panel/CardStripModel.h"

#include <QCache>
#include <QContextMenuEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <chrono>

namespace Pellorin {

namespace {
// Ages on the cards change at the start of each minute; one timer for the whole strip redraws them
// then, a moment after the minute has turned.
constexpr qint64 ageRefreshMilliseconds = 60 * 1000;
constexpr qint64 ageRefreshSlackMilliseconds = 20;

int millisecondsToNextMinute()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return int(ageRefreshMilliseconds - now % ageRefreshMilliseconds + ageRefreshSlackMilliseconds);
}

constexpr int scrollAnimationMilliseconds = 150;
// Each card's slot: the card and half the gap on either side; the first and the last slot are wider by
// what the row's padding adds at its ends.
constexpr qreal halfGap = CardGeometry::cardSpacing / 2;
constexpr qreal edgeExtra = CardGeometry::stripPadding - halfGap;
// Painted cards kept for copying: a screenful and its neighbours at the largest card size.
constexpr qsizetype cardCacheBytes = 12 * 1024 * 1024;

// Where a card starts in its slot.
qreal cardOffset(int row)
{
    return halfGap + (row == 0 ? edgeExtra : 0);
}
} // namespace

class CardStrip::Delegate : public QStyledItemDelegate {
public:
    void clearCache() { m_cache.clear(); }

    explicit Delegate(CardStrip& strip)
        : QStyledItemDelegate(&strip)
        , m_strip(strip)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const QSizeF card = m_strip.cardSize();
        const int last = m_strip.m_model->rowCount() - 1;
        const qreal ends = (index.row() == 0 ? edgeExtra : 0) + (index.row() == last ? edgeExtra : 0);
        return QSize(qRound(card.width() + CardGeometry::cardSpacing + ends),
                     qRound(card.height() + 2 * CardGeometry::stripPadding));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ClipItem* item = m_strip.m_model->item(index.row());
        if (!item)
            return;
        const QSizeF card = m_strip.cardSize();
        const QRectF rect(option.rect.left() + cardOffset(index.row()),
                          option.rect.top() + (option.rect.height() - card.height()) / 2, card.width(),
                          card.height());
        paintCard(*painter, rect, *item, m_strip.cardState(index.row()));
        if (index.row() >= m_strip.m_model->rowCount() - loadMoreMargin && m_strip.m_handlers.cardWillShow) {
            // Not from within a paint: the answer may change the list.
            QTimer::singleShot(0, &m_strip, [strip = &m_strip, id = item->id] {
                if (strip->m_handlers.cardWillShow)
                    strip->m_handlers.cardWillShow(id);
            });
        }
    }

private:
    // A card is painted once into a pixmap and then copied on every frame it stays the same: the same
    // cards are drawn again and again while the strip scrolls, and drawing one from scratch (antialiased
    // outlines, laid-out text) costs many times a copy.
    void paintCard(QPainter& painter, const QRectF& rect, const ClipItem& item,
                   const ClipCardPainter::State& state) const
    {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const bool hasThumbnail = item.thumbnailHash && !item.thumbnailHash->isEmpty() &&
                                  m_strip.m_resources.thumbnail(*item.thumbnailHash);
        const QDateTime now = m_strip.m_resources.now();
        // Ages change by the minute; the key follows them.
        const QString key =
            QStringLiteral("%1:%2:%3:%4:%5:%6:%7:%8:%9")
                .arg(item.id.toString(QUuid::Id128))
                .arg(qHash(item))
                .arg(state.shortcutNumber.value_or(0))
                .arg(state.isSelected)
                .arg(state.selectionOrder.value_or(0))
                .arg(rect.width())
                .arg(rect.height())
                .arg(ratio)
                .arg(QString::number(now.toSecsSinceEpoch() / 60) + (hasThumbnail ? u'T' : u'-') +
                     QString::number(m_strip.palette().cacheKey()));
        // The badge and the shadow reach beyond the card.
        constexpr qreal bleed = 10;
        const QRectF area = rect.adjusted(-bleed, -bleed, bleed, bleed);
        if (const QPixmap* kept = m_cache.object(key)) {
            painter.drawPixmap(area.topLeft(), *kept);
            return;
        }
        const QSize pixels = (area.size() * ratio).toSize();
        QPixmap pixmap(pixels);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        {
            QPainter cardPainter(&pixmap);
            // The strip's own palette: the view's is made see-through so the body shows around the cards.
            ClipCardPainter::paint(cardPainter, QRectF(QPointF(bleed, bleed), rect.size()), item, state,
                                   m_strip.m_resources, m_strip.palette());
        }
        painter.drawPixmap(area.topLeft(), pixmap);
        m_cache.insert(key, new QPixmap(pixmap), qsizetype(pixels.width()) * pixels.height() * 4);
    }

    CardStrip& m_strip;
    mutable QCache<QString, QPixmap> m_cache{cardCacheBytes};
};

class CardStrip::ListView : public QListView {
public:
    explicit ListView(CardStrip& strip)
        : QListView(&strip)
        , m_strip(strip)
    {
        setFlow(QListView::LeftToRight);
        setWrapping(false);
        // The end slots are wider than the rest.
        setUniformItemSizes(false);
        setMovement(QListView::Static);
        setSelectionMode(QAbstractItemView::NoSelection);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setMouseTracking(false);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        // The first card starts a padding's width from the edge, as the last one ends.
        setViewportMargins(0, 0, 0, 0);
        horizontalScrollBar()->setSingleStep(40);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // The strip only scrolls sideways, so an ordinary wheel moves it too.
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        int delta = 0;
        if (!pixels.isNull())
            delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
        else
            delta = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) * 100 / 120;
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - delta);
        event->accept();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = itemAt(event->position().toPoint());
        m_pressPosition = event->position();
        m_dragStarted = false;
        if (!m_pressed || event->button() != Qt::LeftButton)
            return;
        if (m_strip.m_handlers.click)
            m_strip.m_handlers.click(*m_pressed, event->modifiers());
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const std::optional<ClipItem> item = itemAt(event->position().toPoint());
        if (!item || event->button() != Qt::LeftButton)
            return;
        // The second press of a double click is a click as well.
        if (m_strip.m_handlers.click)
            m_strip.m_handlers.click(*item, event->modifiers());
        if (m_strip.m_handlers.doubleClick)
            m_strip.m_handlers.doubleClick(*item);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressed || !(event->buttons() & Qt::LeftButton) || m_dragStarted)
            return;
        const QPointF moved = event->position() - m_pressPosition;
        if (std::hypot(moved.x(), moved.y()) < dragDistance)
            return;
        m_dragStarted = true;
        if (m_strip.m_handlers.beginDrag)
            m_strip.m_handlers.beginDrag(*m_pressed);
    }

    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_pressed.reset();
        m_dragStarted = false;
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const std::optional<ClipItem> item = itemAt(event->pos());
        if (item && m_strip.m_handlers.contextMenu)
            m_strip.m_handlers.contextMenu(*item, event->globalPos());
        event->accept();
    }

private:
    // The item whose card (not the gap beside it) is under the point.
    std::optional<ClipItem> itemAt(const QPoint& point) const
    {
        const QModelIndex index = indexAt(point);
        if (!index.isValid() || !m_strip.cardRect(index.row()).contains(point))
            return std::nullopt;
        if (const ClipItem* item = m_strip.m_model->item(index.row()))
            return *item;
        return std::nullopt;
    }

    CardStrip& m_strip;
    std::optional<ClipItem> m_pressed;
    QPointF m_pressPosition;
    bool m_dragStarted = false;
};

CardStrip::CardStrip(CardResources& resources, QWidget* parent)
    : QWidget(parent)
    , m_resources(resources)
    , m_model(new CardStripModel(this))
{
    CardStripAccessible::install();
    m_view = new ListView(*this);
    m_delegate = new Delegate(*this);
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_model);
    m_empty = new EmptyStripMessage(this);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);
    m_stack->setCurrentWidget(m_empty);

    m_ageTimer = new QTimer(this);
    m_ageTimer->setTimerType(Qt::PreciseTimer);
    connect(m_ageTimer, &QTimer::timeout, this, [this] {
        m_view->viewport()->update();
        // Each wait runs to the next turn of the minute, wherever the last one ended.
        m_ageTimer->setInterval(millisecondsToNextMinute());
    });

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(scrollAnimationMilliseconds);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_view->horizontalScrollBar()->setValue(value.toInt()); });
}

CardStrip::~CardStrip() = default;

QListView* CardStrip::view() const
{
    return m_view;
}

QSizeF CardStrip::cardSize() const
{
    return CardGeometry::cardSize(height());
}

QRect CardStrip::cardRect(int row) const
{
    const QRect slot = m_view->visualRect(m_model->index(row));
    if (!slot.isValid())
        return {};
    const QSizeF card = cardSize();
    return QRectF(slot.left() + cardOffset(row), slot.top() + (slot.height() - card.height()) / 2,
                  card.width(), card.height())
        .toAlignedRect();
}

void CardStrip::actOnCard(const QUuid& itemID, const PanelAction& action)
{
    const ClipItem* item = m_model->item(m_model->row(itemID));
    if (item && m_handlers.act)
        m_handlers.act(action, *item);
}

ClipCardPainter::State CardStrip::cardState(int row) const
{
    ClipCardPainter::State state;
    if (row < 9)
        state.shortcutNumber = row + 1;
    const ClipItem* item = m_model->item(row);
    if (!item)
        return state;
    state.isSelected = m_selection.contains(item->id);
    if (m_selection.isMultiple())
        state.selectionOrder = m_selection.order(item->id);
    return state;
}

void CardStrip::setItems(const QList<ClipItem>& items)
{
    m_model->setItems(items);
    updateContent();
}

void CardStrip::setSelection(const OrderedSelection<QUuid>& selection)
{
    const std::optional<QUuid> oldCursor = m_selection.cursor();
    m_selection = selection;
    m_view->viewport()->update();
    if (selection.cursor() && selection.cursor() != oldCursor)
        scrollToCard(m_model->row(*selection.cursor()));
}

void CardStrip::setEmptyState(const EmptyStripMessage::State& state)
{
    m_empty->setState(state);
}

bool CardStrip::isShowingEmptyMessage() const
{
    return m_stack->currentWidget() == m_empty;
}

void CardStrip::updateContent()
{
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget*>(m_empty) : m_view);
}

void CardStrip::scrollToFirst()
{
    m_scrollAnimation->stop();
    m_view->horizontalScrollBar()->setValue(0);
}

void CardStrip::scrollToCard(int row)
{
    if (row < 0)
        return;
    const QRect card = cardRect(row);
    if (!card.isValid())
        return;
    // The least move that shows the whole card; nothing when it is in view already.
    const int viewportWidth = m_view->viewport()->width();
    int delta = 0;
    if (card.left() < 0)
        delta = card.left();
    else if (card.right() >= viewportWidth)
        delta = std::min(card.right() + 1 - viewportWidth, card.left());
    if (delta == 0)
        return;
    QScrollBar* bar = m_view->horizontalScrollBar();
    const int current = m_scrollAnimation->state() == QAbstractAnimation::Running
                            ? m_scrollAnimation->endValue().toInt()
                            : bar->value();
    const int target = std::clamp(current + delta, bar->minimum(), bar->maximum());
    m_scrollAnimation->stop();
    if ((m_reduceMotion && m_reduceMotion()) || !isVisible()) {
        bar->setValue(target);
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

void CardStrip::thumbnailArrived(const QString& hash)
{
    const QList<int> rows = m_model->rowsShowing(hash);
    QList<int> repainted;
    const QRect visible = m_view->viewport()->rect();
    for (const int row : rows) {
        const QRect rect = m_view->visualRect(m_model->index(row));
        if (rect.intersects(visible)) {
            m_view->viewport()->update(rect);
            repainted.append(row);
        }
    }
    if (!repainted.isEmpty())
        emit cardsRepainted(repainted);
}

void CardStrip::releaseCaches()
{
    m_delegate->clearCache();
}

void CardStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Ages may have moved on while hidden; the paint that showing brings draws them anew.
    m_ageTimer->start(millisecondsToNextMinute());
}

void CardStrip::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_ageTimer->stop();
}

void CardStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every card's size follows the strip's height.
    if (m_model->rowCount() > 0)
        emit m_delegate->sizeHintChanged(m_model->index(0));
}

} // namespace Pellorin
