/*
 * Lays out a setting as a column of texts with a control beside it. The constructor adds the parts
 * in their final order, and addToTextColumn() later appends to the same column, below whatever is
 * there. The parts become children of the row, which deletes them. Both size hints put a floor
 * under the height the layout asks for.
 */
#include "VelmorSettingsUI/SettingRow.h"

#include "VelmorSettingsUI/MenuPicker.h"
#include "VelmorSettingsUI/RowHint.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Velmor {

namespace {
constexpr int rowMinimumHeight = 44;
constexpr int textSpacing = 2;
constexpr int partSpacing = 16;
constexpr int minimumGap = 12;
} // namespace

SettingRow::SettingRow(const QString& title, const std::optional<QString>& subtitle,
                       const std::optional<QString>& warning, QWidget* control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    setObjectName(QStringLiteral("SettingRow"));
    setMinimumHeight(rowMinimumHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(SettingsStyle::rowPadding);
    layout->setSpacing(partSpacing);

    auto* texts = new QVBoxLayout;
    m_texts = texts;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(textSpacing);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("SettingRowTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(SettingsStyle::font(13));
    texts->addWidget(m_title);
    // The test is on the optional and not on its text: an absent subtitle leaves m_subtitle null,
    // while an empty string still makes a hint. The warning works the same way.
    if (subtitle) {
        m_subtitle = new RowHint(*subtitle, SettingsStyle::secondary(palette()), this);
        texts->addWidget(m_subtitle);
    }
    if (warning) {
        m_warning = new RowHint(*warning, SettingsStyle::orange(palette()), this);
        m_warning->setObjectName(QStringLiteral("RowWarning"));
        texts->addWidget(m_warning);
    }
    // The stretch of 1 hands spare width to the texts, so the control stays at the trailing edge.
    layout->addLayout(texts, 1);
    layout->addSpacing(minimumGap);
    if (control) {
        // A picker is named by the row it sits in, not by the value it shows.
        if (auto* picker = qobject_cast<MenuPicker*>(control); picker && picker->choiceName().isEmpty())
            picker->setChoiceName(title);
        control->setParent(this);
        layout->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
}

void SettingRow::addToTextColumn(QWidget* widget)
{
    widget->setParent(this);
    m_texts->addWidget(widget);
}

// Raises the height alone: a layout that asks for 38 gets 44, one that asks for 60 keeps it, and
// the width passes through.
QSize SettingRow::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(QSize(0, rowMinimumHeight));
}

QSize SettingRow::minimumSizeHint() const
{
    return QWidget::minimumSizeHint().expandedTo(QSize(0, rowMinimumHeight));
}

} // namespace Velmor
