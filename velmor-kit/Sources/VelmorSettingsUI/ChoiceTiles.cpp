/*
 * Creates one tile per option and keeps tiles and options in parallel lists, so an index means the
 * same in both. A click updates the selection first and then emits chosen(), so a listener already
 * reads the new value; setSelection() called by the owner emits nothing.
 */
#include "VelmorSettingsUI/ChoiceTiles.h"

#include "VelmorSettingsUI/ChoiceTile.h"

#include <QHBoxLayout>

namespace Velmor {

ChoiceTiles::ChoiceTiles(const QVariant& selection, const QList<QVariant>& options, Title title,
                         Preview preview, QWidget* parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_options(options)
{
    setObjectName(QStringLiteral("ChoiceTiles"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    for (const QVariant& option : m_options) {
        auto* tile = new ChoiceTile(title ? title(option) : option.toString(),
                                    preview ? preview(option) : nullptr, this);
        connect(tile, &QAbstractButton::clicked, this, [this, option] {
            setSelection(option);
            emit chosen(option);
        });
        row->addWidget(tile, 1, Qt::AlignTop);
        m_tiles.append(tile);
    }
    setSelection(selection);
}

void ChoiceTiles::setSelection(const QVariant& selection)
{
    m_selection = selection;
    // A value that equals no option leaves every tile unselected.
    for (int index = 0; index < m_tiles.size(); ++index)
        static_cast<ChoiceTile*>(m_tiles[index])->setSelected(m_options[index] == selection);
}

} // namespace Velmor
