/*
 * Builds a vertically scrolling page by nesting: the scroll area holds a canvas, the canvas a row
 * that centres the column, and the column a layout of blocks above a stretch. Blocks go into the
 * innermost layout, and the background is applied at construction and again on a palette change.
 */
#include "VelmorSettingsUI/SettingsPage.h"

#include "VelmorSettingsUI/SettingsStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Velmor {

namespace {
constexpr int blockSpacing = 26;
constexpr int horizontalPadding = 28;
constexpr int verticalPadding = 22;
} // namespace

SettingsPage::SettingsPage(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("SettingsPage"));
    // Tab goes to the page's controls (the area scrolls to each), never to the page itself, which a
    // screen reader would meet as an unnamed stop.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("SettingsPageCanvas"));
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);

    m_column = new QWidget(canvas);
    m_column->setMaximumWidth(SettingsStyle::pageMaxWidth);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    column->setSpacing(0);
    m_blocks = new QVBoxLayout;
    m_blocks->setContentsMargins(0, 0, 0, 0);
    m_blocks->setSpacing(blockSpacing);
    column->addLayout(m_blocks);
    // Takes the height left over, so that a few blocks stay at the top instead of spreading out.
    column->addStretch(1);

    // The column has the only non-zero stretch and so grows first, up to its maximum; both sides
    // share the rest. A viewport 1000 wide leaves (1000 - 760) / 2 = 120 on each side.
    centring->addStretch(0);
    centring->addWidget(m_column, 1);
    centring->addStretch(0);
    setWidget(canvas);
    applyBackground();
}

void SettingsPage::addBlock(QWidget* block)
{
    m_blocks->addWidget(block);
}

bool SettingsPage::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyBackground();
    return QScrollArea::event(event);
}

void SettingsPage::applyBackground()
{
    QPalette palette = this->palette();
    // The changed palette goes to the viewport and the canvas but not to the page itself, which
    // would receive another PaletteChange.
    palette.setColor(QPalette::Window, SettingsStyle::pageBackground(palette));
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    if (widget()) {
        widget()->setPalette(palette);
        widget()->setAutoFillBackground(true);
    }
}

} // namespace Velmor
