#pragma once

#include <QList>
#include <QPushButton>
#include <QVariant>

#include <functional>

class QActionGroup;
class QMenu;

namespace Velmor {

class MenuLabel;

// A compact pop-up menu for choosing one value of a list. The button names the current value; the menu
// lists every option, the current one checked. Choosing another option reports it (chosen) and shows it;
// choosing the current one does nothing.
// A selection that is none of the options still shows its name, with nothing checked.
class MenuPicker : public QPushButton {
    Q_OBJECT
public:
    using Title = std::function<QString(const QVariant&)>;

    MenuPicker(QVariant selection, QList<QVariant> options, Title title, QWidget* parent = nullptr);

    QVariant selection() const { return m_selection; }
    // Shows a value chosen elsewhere, without reporting it.
    void setSelection(const QVariant& selection);
    QList<QVariant> options() const { return m_options; }
    void setOptions(const QList<QVariant>& options);
    QString currentTitle() const;
    // What the picker chooses ("Sound"), as a screen reader names it, the chosen value then read as its
    // description. Without one, the value is its name.
    void setChoiceName(const QString& name);
    QString choiceName() const { return m_choiceName; }

    // The menu as it opens now (built afresh), for tests and keyboard use.
    QMenu* menu();
    void popUp();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void chosen(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildMenu();
    void describe();

    QVariant m_selection;
    QList<QVariant> m_options;
    Title m_title;
    QString m_choiceName;
    MenuLabel* m_label = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace Velmor
