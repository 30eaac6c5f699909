#pragma once

#include <QAbstractButton>

class QLabel;

namespace Velmor {

// One tile of ChoiceTiles: a preview on a rounded plate, outlined in the accent colour while selected,
// and a caption under it, semibold on a capsule while selected.
class ChoiceTile : public QAbstractButton {
    Q_OBJECT
public:
    ChoiceTile(const QString& caption, QWidget* preview, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QLabel* captionLabel() const { return m_caption; }
    // The plate's border: accent and 2 wide when selected, a faint line 1 wide otherwise.
    QColor borderColor() const;
    qreal borderWidth() const { return m_selected ? 2.0 : 1.0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_plate = nullptr;
    QLabel* m_caption = nullptr;
    bool m_selected = false;
};

} // namespace Velmor
