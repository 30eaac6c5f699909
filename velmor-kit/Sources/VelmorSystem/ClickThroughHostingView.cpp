#include "VelmorSystem/ClickThroughHostingView.h"

#include <QEvent>
#include <QVBoxLayout>

namespace Velmor {

ClickThroughHostingView::ClickThroughHostingView(QWidget* rootView, QWidget* parent)
    : QWidget(parent)
    , m_rootView(rootView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (rootView)
        layout->addWidget(rootView);
    // Neither the host nor its panel take focus on a click: the application in front keeps it.
    setFocusPolicy(Qt::NoFocus);
}

void ClickThroughHostingView::invalidateIntrinsicContentSize()
{
    updateGeometry();
    if (onSizeChange)
        onSizeChange();
}

bool ClickThroughHostingView::event(QEvent* event)
{
    // A child's new size hint arrives here as a layout request; the layout has answered it once the
    // base class returns, so the owner reads the new size.
    const bool layoutRequest = event->type() == QEvent::LayoutRequest;
    const bool handled = QWidget::event(event);
    if (layoutRequest && onSizeChange)
        onSizeChange();
    return handled;
}

} // namespace Velmor
