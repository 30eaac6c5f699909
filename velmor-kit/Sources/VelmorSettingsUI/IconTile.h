#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace Velmor {

// A rounded square filled with a colour's gentle gradient, a white symbol in its middle. Radius and
// symbol grow with the side.
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(const QString& symbol, const QColor& color, int size, QWidget* parent = nullptr);

    static qreal cornerRadius(int size) { return 0.27 * size; }
    static qreal symbolSize(int size) { return 0.52 * size; }
    // The tile drawn into a pixmap (for list rows and menus).
    static QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio);
    static void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color,
                      qreal devicePixelRatio);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    int m_size;
};

} // namespace Velmor
