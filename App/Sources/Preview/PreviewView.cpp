/*
 * Keeps one content view in step with the selected item and paints the background behind it. Both
 * a show and a selection change while visible lead to refresh(), which asks the callback for the
 * current item. The item's id then decides whether the existing content is updated, replaced or
 * removed.
 */
#include "Preview/PreviewView.h"

#include "Preview/PreviewContent.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Pellorin {

PreviewView::PreviewView(SelectedItem selectedItem, PreviewServices services, QWidget* parent)
    : QWidget(parent)
    , m_selectedItem(std::move(selectedItem))
    , m_services(std::move(services))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(backgroundInset, backgroundInset, backgroundInset, backgroundInset);
}

void PreviewView::selectionChanged()
{
    if (isVisible())
        refresh();
}

void PreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void PreviewView::refresh()
{
    const std::optional<ClipItem> item = m_selectedItem ? m_selectedItem() : std::nullopt;
    if (m_content && item && m_content->item().id == item->id) {
        m_content->setItem(*item);
        return;
    }
    if (m_content) {
        // Deletion waits for the event loop, so the old content is hidden at once and can't show
        // beside its successor.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    if (!item)
        return;
    m_content = new PreviewContent(*item, m_services, this);
    layout()->addWidget(m_content);
}

void PreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The layout's margins use the same inset, which keeps the content inside this rectangle.
    shape.addRoundedRect(
        QRectF(rect()).adjusted(backgroundInset, backgroundInset, -backgroundInset, -backgroundInset),
        cornerRadius, cornerRadius);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.96);
    painter.fillPath(shape, fill);
    QColor edge = palette().color(QPalette::Text);
    edge.setAlphaF(0.12);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
}

} // namespace Pellorin
