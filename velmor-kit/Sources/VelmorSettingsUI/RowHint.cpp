#include "VelmorSettingsUI/RowHint.h"

#include "VelmorSettingsUI/SettingsStyle.h"

namespace Velmor {

RowHint::RowHint(const QString& text, const QColor& color, QWidget* parent)
    : QLabel(text, parent)
    , m_color(color)
{
    setObjectName(QStringLiteral("RowHint"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Should the row give more height than the lines need, the text stays under the title. The size
    // policy stays the wrapping label's own: a policy set anew would drop its height-for-width, and the
    // layout would then size the hint by a guess at a narrow width, lines too many.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFont(SettingsStyle::font(11));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

} // namespace Velmor
