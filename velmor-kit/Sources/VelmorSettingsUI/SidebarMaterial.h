#pragma once

#include <QWidget>

namespace Velmor {

// The background of a window's sidebar. X11 has no blur behind windows, so the material is the
// palette's window colour, the inactive one while the window is not active, as the desktop draws
// sidebars.
class SidebarMaterial : public QWidget {
    Q_OBJECT
public:
    explicit SidebarMaterial(QWidget* parent = nullptr);

    // The colour painted now.
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace Velmor
