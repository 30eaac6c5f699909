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
    // A wrapping label can be given more height than its lines need: the text stays under the title.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFont(SettingsStyle::font(11));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

} // namespace Velmor
