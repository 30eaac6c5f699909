/*
 * Builds one label per column in a horizontal row and keeps the labels in column order for
 * titles().
 */
#include "VelmorSettingsUI/TableHeader.h"

#include "VelmorSettingsUI/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Velmor {

TableHeader::TableHeader(const QList<Column>& columns, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TableHeader"));
    auto* row = new QHBoxLayout(this);
    // The side margins equal those of SettingsStyle::rowPadding, so titles line up with rows
    // padded by it.
    row->setContentsMargins(14, 7, 14, 7);
    row->setSpacing(12);
    for (const auto& [title, width] : columns) {
        auto* label = new QLabel(title, this);
        label->setObjectName(QStringLiteral("TableHeaderTitle"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(SettingsStyle::font(11));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, SettingsStyle::secondary(palette));
        label->setPalette(palette);
        if (width) {
            label->setFixedWidth(*width);
            row->addWidget(label, 0);
        } else {
            // A long title must not hold its column wider than the share it gets.
            label->setMinimumWidth(0);
            // Ignored drops the text's width from the layout's sums. In a header 400 wide with one
            // column of 100 and two open ones, 400 - 28 - 24 - 100 = 248 leaves 124 each.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(label, 1);
        }
        m_titles.append(label);
    }
}

} // namespace Velmor
