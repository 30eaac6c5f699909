#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace Velmor {

// A small toggle in a capsule: a title, optionally led by a symbol, drawn in the accent colour while on.
// The chip never flips itself; its owner changes `on` in the action.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    Chip(const QString& title, const std::optional<QString>& symbol, bool on, std::function<void()> action,
         QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    std::optional<QString> symbol() const { return m_symbol; }

    // What the chip draws its title and symbol in, and its capsule's fill and border.
    QColor foregroundColor() const;
    QColor fillColor() const;
    QColor borderColor() const;

    QSize sizeHint() const override;

    static constexpr int fixedHeight = 22;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_symbol;
    bool m_on = false;
};

} // namespace Velmor
