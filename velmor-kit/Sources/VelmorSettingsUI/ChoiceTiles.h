#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace Velmor {

// A row of tiles, one per option: a preview of what the option looks like above its caption. The tile of
// the current selection is outlined in the accent colour. Clicking a tile chooses its option, also the one
// already chosen (the owner then writes the same value again).
class ChoiceTiles : public QWidget {
    Q_OBJECT
public:
    using Title = std::function<QString(const QVariant&)>;
    using Preview = std::function<QWidget*(const QVariant&)>;

    ChoiceTiles(const QVariant& selection, const QList<QVariant>& options, Title title, Preview preview,
                QWidget* parent = nullptr);

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant& selection);
    QList<QVariant> options() const { return m_options; }
    // The tile of each option, in the order of the options.
    QList<QAbstractButton*> tiles() const { return m_tiles; }

    static constexpr int previewHeight = 88;

signals:
    void chosen(const QVariant& value);

private:
    QVariant m_selection;
    QList<QVariant> m_options;
    QList<QAbstractButton*> m_tiles;
};

} // namespace Velmor
