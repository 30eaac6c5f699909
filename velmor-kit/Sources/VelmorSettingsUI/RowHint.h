#pragma once

#include <QColor>
#include <QLabel>

namespace Velmor {

// A small line of explanation or warning under a setting's name; it wraps and is never cut off.
class RowHint : public QLabel {
    Q_OBJECT
public:
    RowHint(const QString& text, const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }

private:
    QColor m_color;
};

} // namespace Velmor
