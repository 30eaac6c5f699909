/*
 * Keeps a selected value and shows its title in a MenuLabel laid over a flat button. A click
 * rebuilds the menu from the current options and opens it below the button; triggering an entry
 * stores the new value first and then emits chosen. Values set from code take the same path
 * through setSelection but emit nothing.
 */
#include "VelmorSettingsUI/MenuPicker.h"

#include "VelmorSettingsUI/MenuLabel.h"
#include "VelmorSettingsUI/SettingsStyle.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace Velmor {

MenuPicker::MenuPicker(QVariant selection, QList<QVariant> options, Title title, QWidget* parent)
    : QPushButton(parent)
    , m_selection(std::move(selection))
    , m_options(std::move(options))
    , m_title(std::move(title))
{
    setObjectName(QStringLiteral("MenuPicker"));
    setFlat(true);
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(26);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new MenuLabel(currentTitle(), this);
    // The label covers the whole button, so without this it would be the target of the clicks.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_label);
    describe();
    m_menu = new QMenu(this);
    connect(this, &QPushButton::clicked, this, &MenuPicker::popUp);
}

QString MenuPicker::currentTitle() const
{
    // An empty title function is allowed; the value's own string form is used then.
    return m_title ? m_title(m_selection) : m_selection.toString();
}

void MenuPicker::setChoiceName(const QString& name)
{
    m_choiceName = name;
    describe();
}

void MenuPicker::describe()
{
    // With the choice name "Sound" and the value "Chime", the name is "Sound" and the description
    // "Chime". Without a choice name, the name is "Chime" and the description is empty. Runs again
    // whenever either part changes.
    setAccessibleName(m_choiceName.isEmpty() ? currentTitle() : m_choiceName);
    setAccessibleDescription(m_choiceName.isEmpty() ? QString() : currentTitle());
}

void MenuPicker::setSelection(const QVariant& selection)
{
    m_selection = selection;
    // Reads m_selection, so it has to come after the assignment.
    m_label->setText(currentTitle());
    describe();
    updateGeometry();
}

void MenuPicker::setOptions(const QList<QVariant>& options)
{
    // Leaves the selection alone, even when it is not in the new list; the menu picks up the
    // options at its next rebuild.
    m_options = options;
}

QMenu* MenuPicker::menu()
{
    rebuildMenu();
    return m_menu;
}

void MenuPicker::popUp()
{
    menu()->popup(mapToGlobal(QPoint(0, height())));
}

QSize MenuPicker::sizeHint() const
{
    return m_label->sizeHint();
}

void MenuPicker::paintEvent(QPaintEvent*)
{
    // The label draws the whole control; only keyboard focus is shown here.
    if (!hasFocus())
        return;
    QPainter painter(this);
    SettingsStyle::drawFocusRing(painter, QRectF(rect()), 7, palette());
}

void MenuPicker::rebuildMenu()
{
    m_menu->clear();
    auto* group = new QActionGroup(m_menu);
    group->setExclusive(true);
    for (const QVariant& option : m_options) {
        QAction* action = m_menu->addAction(m_title ? m_title(option) : option.toString());
        action->setCheckable(true);
        action->setChecked(option == m_selection);
        group->addAction(action);
        // The option is captured by value, so the entry stays valid if the list is replaced while
        // the menu is open.
        connect(action, &QAction::triggered, this, [this, option] {
            // Choosing what is already chosen changes nothing, so it tells nobody.
            if (option == m_selection)
                return;
            // Done before the signal, so that a listener calling selection() already gets the new
            // value.
            setSelection(option);
            emit chosen(option);
        });
    }
}

} // namespace Velmor
