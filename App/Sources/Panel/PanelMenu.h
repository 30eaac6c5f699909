#pragma once

#include <QMenu>

class QAction;

namespace Pellorin {

// The menus of the panel's cards and pinboard tabs. An action that destroys something (its "destructive"
// property set) is drawn in the warning colour, so it stands apart from the ordinary entries around it.
class PanelMenu : public QMenu {
    Q_OBJECT
public:
    explicit PanelMenu(QWidget* parent = nullptr);
    explicit PanelMenu(const QString& title, QWidget* parent = nullptr);

    // The colour a destructive entry's text is drawn in.
    static QColor destructiveColor();
    static void setDestructive(QAction* action, bool destructive = true);
    static bool isDestructive(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace Pellorin
