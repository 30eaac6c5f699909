/*
 * Combines real child widgets, for the preview and the caption, with decoration painted by the
 * tile itself beneath them. The children let mouse events through, so the whole surface acts as
 * one button. setSelected() is the single place where the state changes: it restyles the caption
 * and repaints, and the paint code derives plate, border and capsule from the children's current
 * geometry.
 */
#include "VelmorSettingsUI/ChoiceTile.h"

#include "VelmorSettingsUI/ChoiceTiles.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Velmor {

namespace {
constexpr int plateRadius = 8;
constexpr QMargins captionPadding{10, 3, 10, 3};
} // namespace

ChoiceTile::ChoiceTile(const QString& caption, QWidget* preview, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("ChoiceTile"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(caption);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_plate = new QWidget(this);
    m_plate->setObjectName(QStringLiteral("ChoiceTilePlate"));
    m_plate->setFixedHeight(ChoiceTiles::previewHeight);
    m_plate->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* plateLayout = new QVBoxLayout(m_plate);
    // Children paint over their parent, so this margin of 2 keeps the preview off the border,
    // which is 2 wide at most.
    plateLayout->setContentsMargins(2, 2, 2, 2);
    if (preview) {
        preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Adding it to the layout makes the plate its parent and owner. A null preview leaves the
        // plate empty.
        plateLayout->addWidget(preview);
    }
    column->addWidget(m_plate);
    m_caption = new QLabel(caption, this);
    m_caption->setObjectName(QStringLiteral("ChoiceTileCaption"));
    // Shows captions literally, even if they look like markup.
    m_caption->setTextFormat(Qt::PlainText);
    // The capsule is painted over the label's full geometry, so this padding is its room around
    // the text.
    m_caption->setContentsMargins(captionPadding);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_caption, 0, Qt::AlignHCenter);
    // Gives the caption its initial font as well as the state.
    setSelected(false);
}

void ChoiceTile::setSelected(bool selected)
{
    m_selected = selected;
    m_caption->setFont(SettingsStyle::font(12, selected ? QFont::DemiBold : QFont::Normal));
    update();
}

QColor ChoiceTile::borderColor() const
{
    return m_selected ? SettingsStyle::accent(palette())
                      : SettingsStyle::withAlpha(SettingsStyle::primary(palette()), 0.08);
}

void ChoiceTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path: moving in by half the width, 1 or 0.5, keeps it wholly
    // inside the plate.
    const qreal inset = borderWidth() / 2;
    const QRectF plate = QRectF(m_plate->geometry()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(plate, plateRadius, plateRadius);
    painter.fillPath(path, SettingsStyle::withAlpha(SettingsStyle::primary(palette()), 0.05));
    painter.setPen(QPen(borderColor(), borderWidth()));
    painter.drawPath(path);
    if (m_selected) {
        const QRectF caption = m_caption->geometry();
        QPainterPath capsule;
        capsule.addRoundedRect(caption, caption.height() / 2, caption.height() / 2);
        painter.fillPath(capsule, SettingsStyle::withAlpha(SettingsStyle::primary(palette()), 0.09));
    }
    if (hasFocus())
        SettingsStyle::drawFocusRing(painter, QRectF(rect()), plateRadius, palette());
}

} // namespace Velmor
