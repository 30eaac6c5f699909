#pragma once

#include <QWidget>

namespace Velmor {

// What a menu picker's button shows: the chosen value's name and a small chevron, 26 high.
class MenuLabel : public QWidget {
    Q_OBJECT
public:
    explicit MenuLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace Velmor
