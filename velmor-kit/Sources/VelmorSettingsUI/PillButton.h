#pragma once

#include <QPushButton>

namespace Velmor {

// The compact rounded button of the settings panes: filled with the accent colour when prominent, quiet
// (a faint fill) otherwise; red text for a destructive action. 26 high, as wide as its label.
class PillButton : public QPushButton {
    Q_OBJECT
public:
    PillButton(const QString& text, bool prominent, QWidget* parent = nullptr);

    bool isProminent() const { return m_prominent; }
    bool isDestructive() const { return m_destructive; }
    void setDestructive(bool destructive);
    // Shows a symbol instead of (or before) the text.
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }

    // What the button paints now, for checks of its look.
    QColor backgroundColor() const;
    QColor foregroundColor() const;
    qreal paintOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_prominent = false;
    bool m_destructive = false;
    QString m_symbol;
};

} // namespace Velmor
