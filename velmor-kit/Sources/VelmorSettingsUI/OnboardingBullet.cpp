/*
 * Lays out an icon tile and a wrapping text label side by side, both owned by the widget.
 */
#include "VelmorSettingsUI/OnboardingBullet.h"

#include "VelmorSettingsUI/IconTile.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Velmor {

OnboardingBullet::OnboardingBullet(const QString& symbol, const QColor& tint, const QString& text,
                                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OnboardingBullet"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(SettingsStyle::rowPadding);
    row->setSpacing(12);
    row->addWidget(new IconTile(symbol, tint, 22, this), 0, Qt::AlignVCenter);
    m_text = new QLabel(text, this);
    // Markup characters in the text are shown as typed instead of being interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(SettingsStyle::font(13));
    m_text->setWordWrap(true);
    // The stretch gives the label all the width the tile leaves, which decides where its lines
    // wrap.
    row->addWidget(m_text, 1);
}

} // namespace Velmor
