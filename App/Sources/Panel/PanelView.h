#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace Pellorin {

class PanelController;
class PanelViewModel;

// The panel's content: the search field above a row of items, and the deletion confirmation. Reads
// and writes only the view model and calls the controller; holds no state of its own.
class PanelView : public QWidget {
    Q_OBJECT
public:
    PanelView(PanelViewModel& model, PanelController& controller, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QListWidget* strip() const { return m_strip; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showItems();
    void showSelection();
    void showDeletion();
    void confirmDeletion(bool confirmed);
    void stripScrolled();
    void focusSearch();

    PanelViewModel& m_model;
    PanelController& m_controller;
    QLineEdit* m_search = nullptr;
    QListWidget* m_strip = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_confirmation = nullptr;
    QLabel* m_confirmationTitle = nullptr;
    QPushButton* m_delete = nullptr;
    bool m_updatingSelection = false;
};

} // namespace Pellorin
