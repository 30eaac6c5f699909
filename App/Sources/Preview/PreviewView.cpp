#include "Preview/PreviewView.h"

#include "Panel/PanelViewModel.h"
#include "Preview/PreviewContent.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Pellorin {

PreviewView::PreviewView(PanelViewModel& model, PreviewServices services, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_services(std::move(services))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(backgroundInset, backgroundInset, backgroundInset, backgroundInset);
    connect(&m_model, &PanelViewModel::selectionChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    connect(&m_model, &PanelViewModel::itemsChanged, this, [this] {
        if (isVisible())
            refresh();
    });
}

void PreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void PreviewView::refresh()
{
    const std::optional<ClipItem> item = m_model.selectedItem();
    if (m_content && item && m_content->item().id == item->id) {
        m_content->setItem(*item);
        return;
    }
    if (m_content) {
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
