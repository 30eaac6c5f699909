/*
 * Stacks a heading line, the divided rows and a footer in one column. The heading widget is
 * created even without a title, so that setAccessory() can fill and show it later; it stays hidden
 * while it has neither title nor accessory.
 */
#include "VelmorSettingsUI/SettingsCard.h"

#include "VelmorSettingsUI/DividedRows.h"
#include "VelmorSettingsUI/RowHint.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Velmor {

namespace {
constexpr int partSpacing = 8;
constexpr int edgeInset = 4;
} // namespace

SettingsCard::SettingsCard(const std::optional<QString>& title, const std::optional<QString>& footer,
                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(partSpacing);

    m_heading = new QWidget(this);
    m_headingLayout = new QHBoxLayout(m_heading);
    m_headingLayout->setContentsMargins(edgeInset, 0, edgeInset, 0);
    if (title) {
        m_title = new QLabel(*title, m_heading);
        m_title->setObjectName(QStringLiteral("SettingsCardTitle"));
        m_title->setFont(SettingsStyle::font(13, QFont::DemiBold));
        m_headingLayout->addWidget(m_title);
    }
    // Keeps the title at the leading end and pushes an accessory, added after the stretch, to the
    // trailing end.
    m_headingLayout->addStretch(1);
    m_heading->setVisible(title.has_value());
    layout->addWidget(m_heading);

    m_rows = new DividedRows(this);
    layout->addWidget(m_rows);

    if (footer) {
        m_footer = new RowHint(*footer, SettingsStyle::secondary(palette()), this);
        m_footer->setObjectName(QStringLiteral("SettingsCardFooter"));
        m_footer->setContentsMargins(edgeInset, 0, edgeInset, 0);
        layout->addWidget(m_footer);
    }
}

void SettingsCard::addRow(QWidget* row)
{
    m_rows->addRow(row);
}

void SettingsCard::setAccessory(QWidget* accessory)
{
    // The card holds one accessory at a time, and deleting the old one also takes it out of the
    // layout. A null argument just removes it, and without a title the heading then hides.
    delete m_accessory;
    m_accessory = accessory;
    if (accessory) {
        accessory->setParent(m_heading);
        m_headingLayout->addWidget(accessory);
    }
    m_heading->setVisible(m_title || m_accessory);
}

bool SettingsCard::hasHeading() const
{
    // isVisible() would be false for as long as the card itself is not shown; isHidden() tells the
    // heading's own state.
    return !m_heading->isHidden();
}

} // namespace Velmor
