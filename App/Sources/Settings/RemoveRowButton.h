#pragma once

#include <QAbstractButton>

namespace Pellorin {

// The small minus at the end of a list row; it confirms nothing and removes nothing itself.
class RemoveRowButton : public QAbstractButton {
    Q_OBJECT
public:
    // `label` (already translated) is the tooltip and the accessible name.
    explicit RemoveRowButton(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Pellorin
